// Opening a database whose kind is not known yet, and closing the engine's connection at the end of a scope.
#pragma once

#include "engine/kxMorvane_unit.h"

/// Opens the engine's database with the Firebird 2.5 kit, and when that fails for any reason with the 3.0
/// kit; the second failure goes to the caller. ServerKind names the kit that opened it.
void ConnectWithOldestFittingKit(TkxMorvane& engine);
/// Opens the engine's database with the kit that ServerKind names.
void ConnectEngine(TkxMorvane& engine);

/// Disconnects the engine when the scope ends, also when it is left by an error.
class TkxConnectionScope {
public:
    explicit TkxConnectionScope(TkxMorvane& engine) : engine_(engine) {}
    ~TkxConnectionScope();
    TkxConnectionScope(const TkxConnectionScope&) = delete;
    TkxConnectionScope& operator=(const TkxConnectionScope&) = delete;

private:
    TkxMorvane& engine_;
};
