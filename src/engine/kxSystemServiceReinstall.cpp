// The system's own Firebird service put back after a conversion.
#include "engine/kxSystemServiceReinstall.h"

#include <exception>
#include <string>

#include "engine/detail/kxTemporaryService.h"
#include "platform/kxFileSystem.h"
#include "platform/kxSystemService.h"

namespace kx {

void ReinstallSystemService() {
    for (const std::string& installer : platform::SystemFirebirdServiceInstallers()) {
        if (!fs::FileExists(installer)) continue;
        try {
            RunAndWait(installer, "install");
            RunAndWait(installer, "start");
        } catch (const std::exception&) {
            // The conversion's outcome stands; a service that does not come back is the system's to start.
        }
        return;
    }
}

}  // namespace kx
