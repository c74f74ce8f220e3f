// The process's own threads, as far as the unloading of a library needs to know them.
#pragma once

#include <chrono>

namespace kx::platform {

/// Number of threads of this process.
int ThreadCount();

/// Waits until the thread count has not changed for `steadyFor`, giving up after `timeout`; true when it
/// settled. A library's threads may still be exiting after the call that ended their work has returned.
bool WaitForSteadyThreadCount(std::chrono::milliseconds steadyFor, std::chrono::milliseconds timeout);

}  // namespace kx::platform
