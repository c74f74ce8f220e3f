// The end of the engine's use of a kit's client library at the end of a scope.
#pragma once

#include "engine/kxMorvane_unit.h"

/// Ends the engine's use of its client library when the scope ends, also when it is left by an error.
class TkxUnloadScope {
public:
    explicit TkxUnloadScope(TkxMorvane& engine) : engine_(engine) {}
    ~TkxUnloadScope();
    TkxUnloadScope(const TkxUnloadScope&) = delete;
    TkxUnloadScope& operator=(const TkxUnloadScope&) = delete;

private:
    TkxMorvane& engine_;
};
