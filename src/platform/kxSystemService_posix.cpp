// A system-wide Firebird on POSIX systems runs under the system's own service manager, which the program
// leaves alone.
#include "platform/kxSystemService.h"

namespace kx::platform {

std::vector<std::string> SystemFirebirdServiceInstallers() { return {}; }

}  // namespace kx::platform
