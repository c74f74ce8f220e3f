// Where a system-wide Firebird installation keeps its service installer.
#pragma once

#include <string>
#include <vector>

namespace kx::platform {

/// The service installers of a system-wide Firebird installation, in order of preference; empty where the
/// system has no such service to put back.
std::vector<std::string> SystemFirebirdServiceInstallers();

}  // namespace kx::platform
