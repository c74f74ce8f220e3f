// A kit's temporary service: its installer stops and removes the running service and puts in the kit's, a
// server its tools can reach at "localhost:".
#pragma once

#include <string>

#include "engine/kxMorvane_unit.h"

/// Starts a program with one argument and waits for it about five seconds (or until a stop request); a
/// program still running then is ended. False when it cannot be started; its exit code is not examined.
bool RunAndWait(const std::string& program, const std::string& parameter);
/// The service installer of the engine's ServerKind stops and removes the running service, then installs and
/// starts the kit's. True when the kit has an installer.
bool InstallTemporaryService(const TkxMorvane& engine);
/// The service installer of the engine's ServerKind stops and removes the service; nothing without one.
void RemoveService(const TkxMorvane& engine);

namespace kx {

/// Whether the kit of `kind` puts in a service of its own.
bool HasServiceInstaller(TkxServerKind kind);

}  // namespace kx
