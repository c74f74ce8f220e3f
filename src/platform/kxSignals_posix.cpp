// Stop requests from SIGINT, SIGTERM, SIGHUP and SIGQUIT on POSIX systems.
#include "platform/kxSignals.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace kx {
namespace {

// A closed terminal or a dropped session (SIGHUP) and the quit key (SIGQUIT) stop a run as Ctrl+C does: its
// work files go, and the source stays as it was.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<std::uint64_t> stopRequests{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "the signal handler needs a lock-free counter");

void CountStopRequest(int) { stopRequests.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void InstallStopRequestHandlers() {
    struct sigaction action {};
    action.sa_handler = CountStopRequest;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep library code that does not expect EINTR working; poll() and sleeps still return
    // early.
    action.sa_flags = SA_RESTART;
    for (const int signal : kStopSignals) ::sigaction(signal, &action, nullptr);
}

std::uint64_t StopRequestCount() { return stopRequests.load(std::memory_order_relaxed); }

void RequestStop() { CountStopRequest(0); }

struct SavedStopSignalHandlers::Saved {
    struct sigaction actions[std::size(kStopSignals)];
};

SavedStopSignalHandlers::SavedStopSignalHandlers() : saved_(std::make_unique<Saved>()) {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], nullptr, &saved_->actions[i]);
}

SavedStopSignalHandlers::~SavedStopSignalHandlers() { Restore(); }

void SavedStopSignalHandlers::Restore() {
    if (!saved_) return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &saved_->actions[i], nullptr);
    saved_.reset();
}

}  // namespace kx
