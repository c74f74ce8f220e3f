// Opening a database whose kind is not known yet, and keeping a kit loaded between the steps of a scope.
#pragma once

#include "engine/kxMorvane_unit.h"

namespace kx {

/// Opens the engine's database with the Firebird 2.5 kit, and when that fails for any reason with the 3.0
/// kit; the second failure goes to the caller. ServerKind names the kit that opened it.
void ConnectWithOldestFittingKit(TkxMorvane& engine);
/// Opens the engine's database with the kit that ServerKind names.
void ConnectEngine(TkxMorvane& engine);

/// Keeps the engine's kit loaded between the steps of the scope, which each connect and disconnect; unloads
/// it when the scope ends.
class KitLoadedScope {
public:
    explicit KitLoadedScope(TkxMorvane& engine) : engine_(engine) { engine_.KeepKitLoaded(true); }
    ~KitLoadedScope();
    KitLoadedScope(const KitLoadedScope&) = delete;
    KitLoadedScope& operator=(const KitLoadedScope&) = delete;

private:
    TkxMorvane& engine_;
};

/// Stops the server an old kit was run with, if one was started, when the scope ends: the work that needed
/// it is done.
class TemporaryServerScope {
public:
    explicit TemporaryServerScope(TkxMorvane& engine) : engine_(engine) {}
    ~TemporaryServerScope() { engine_.StopTemporaryServer(); }
    TemporaryServerScope(const TemporaryServerScope&) = delete;
    TemporaryServerScope& operator=(const TemporaryServerScope&) = delete;

private:
    TkxMorvane& engine_;
};

}  // namespace kx
