// Keeping library code away from the process's standard input and output.
#pragma once

#include <memory>

namespace kx::platform {

/// While it lives, standard input reads as empty and standard output is discarded, so that library code that
/// talks to the console (Firebird's embedded restore asks there for the next volume of a short backup) can
/// neither wait for an answer nor take the user's input. Both are put back on destruction. Whatever another
/// thread writes to standard output meanwhile is lost.
class DetachedStandardStreams {
public:
    DetachedStandardStreams();
    ~DetachedStandardStreams();
    DetachedStandardStreams(const DetachedStandardStreams&) = delete;
    DetachedStandardStreams& operator=(const DetachedStandardStreams&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

}  // namespace kx::platform
