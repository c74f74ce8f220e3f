// The program's own handling of interrupt and termination requests (Ctrl+C, a polite kill, a closed
// terminal).
#pragma once

#include <cstdint>
#include <memory>

namespace kx {

/// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT stop requests that are counted here instead of ending the
/// process. Call it again after a library has put in handlers of its own (the Firebird client does on its
/// first attach).
void InstallStopRequestHandlers();
/// Stop requests received since the start; a value above an earlier one means a new request.
std::uint64_t StopRequestCount();
/// Counts a stop request as a signal would: the wizard's close during a conversion.
void RequestStop();

/// The stop requests received so far, remembered to tell whether a new one has come since.
class StopRequestSnapshot {
public:
    StopRequestSnapshot() : before_(StopRequestCount()) {}
    /// Whether a stop has been requested since the snapshot was taken.
    bool operator()() const { return StopRequestCount() > before_; }

private:
    std::uint64_t before_;
};

/// Saves the current handlers of the stop signals and puts them back on Restore or destruction, so that a
/// library that installed its own does not leave them behind pointing into unloaded code.
class SavedStopSignalHandlers {
public:
    SavedStopSignalHandlers();
    ~SavedStopSignalHandlers();
    SavedStopSignalHandlers(const SavedStopSignalHandlers&) = delete;
    SavedStopSignalHandlers& operator=(const SavedStopSignalHandlers&) = delete;

    /// Puts the saved handlers back; later calls do nothing.
    void Restore();

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace kx
