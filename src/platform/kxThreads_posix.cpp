#include "platform/kxThreads.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace kx::platform {

int ThreadCount() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    throw std::runtime_error("Cannot read the thread count from /proc/self/status");
}

bool WaitForSteadyThreadCount(std::chrono::milliseconds steadyFor, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    constexpr auto poll = std::chrono::milliseconds(5);
    const auto deadline = Clock::now() + timeout;
    int count = ThreadCount();
    auto steadySince = Clock::now();
    for (;;) {
        const auto now = Clock::now();
        if (now - steadySince >= steadyFor) return true;
        if (now >= deadline) return false;
        std::this_thread::sleep_for(poll);
        const int current = ThreadCount();
        if (current != count) {
            count = current;
            steadySince = Clock::now();
        }
    }
}

}  // namespace kx::platform
