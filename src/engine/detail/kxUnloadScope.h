// The end of the engine's use of a kit's client library at the end of a scope.
#pragma once

#include "engine/kxMorvane_unit.h"

namespace kx {

/// Ends the engine's use of its client library when the scope ends, also when it is left by an error.
class UnloadScope {
public:
    explicit UnloadScope(TkxMorvane& engine) : engine_(engine) {}
    ~UnloadScope();
    UnloadScope(const UnloadScope&) = delete;
    UnloadScope& operator=(const UnloadScope&) = delete;

private:
    TkxMorvane& engine_;
};

}  // namespace kx
