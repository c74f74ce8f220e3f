// The real Firebird 3.0 kit for tests, made by the project's own script into temporary directories, and the
// objects most database tests start from.
#pragma once

#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"

#include <memory>
#include <string>
#include <vector>

namespace kxtest {

/// Makes the kit beside a program directory with scripts/make-kit.sh and returns the kit directory
/// (`binDirectory`/FB/fb30/); throws when the script fails.
std::string MakeFirebirdKit(const std::string& binDirectory);
/// Runs a tool of a Firebird 3.0 kit (gbak, gfix of its root) on the kit's own configuration; throws with its
/// output when it fails.
void RunFirebirdTool(const std::string& kitDirectory, const std::string& tool,
                     const std::vector<std::string>& arguments);
/// The password the real Firebird 2.5 kit's security database holds for SYSDBA.
inline constexpr char kFirebird25Password[] = "masterkey";
/// Copies the real Firebird 2.5 embedded kit of the shared kits into `programDirectory`/FB/`folder`/,
/// writable, its library links made links again (the shared copy holds them as files naming their target);
/// returns the kit directory. Another folder than fb25 makes it the stand-in of an older kit.
std::string CopyFirebird25Kit(const std::string& programDirectory, const std::string& folder = "fb25");
/// The same for the 32-bit Firebird 2.5 kit, into `programDirectory`/FB/fb15/, where it serves ODS 8 to 10.
std::string CopyFirebird25I386Kit(const std::string& programDirectory);
/// Runs a tool of that kit (gbak, gfix, isql … of its bin/) on the kit's own configuration and locks as
/// SYSDBA (the password in its environment); throws with its output when it fails.
void RunFirebird25Tool(const std::string& kitDirectory, const std::string& tool,
                       const std::vector<std::string>& arguments);
/// The kit of this test process, made on first use into a temporary directory that goes at exit.
const std::string& FirebirdKitDirectory();
/// The client library of a kit directory.
std::string KitClientLibrary(const std::string& kitDirectory);
/// Loads the client library of a kit (this process's kit by default).
std::unique_ptr<kx::fb::Client> LoadFirebirdClient(const std::string& kitDirectory = FirebirdKitDirectory());
/// Options of an embedded connection: the user is trusted and the password not checked there; the database's
/// own triggers do not fire.
kx::fb::ConnectOptions EmbeddedOptions(const std::string& characterSet = {});

}  // namespace kxtest
