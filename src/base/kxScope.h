// A scope guard: undoes one thing when the scope ends, also when an error leaves it; the undo must not throw.
#pragma once

#include <utility>

namespace kx {

template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F onExit) : onExit_(std::move(onExit)) {}
    ~ScopeExit() { onExit_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    F onExit_;
};

}  // namespace kx
