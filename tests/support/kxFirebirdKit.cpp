#include "support/kxFirebirdKit.h"

#include "support/kxTestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace kxtest {

std::string MakeFirebirdKit(const std::string& binDirectory) {
    const std::string command =
        "'" + std::string(MORVANE_SOURCE_DIR) + "/scripts/make-kit.sh' '" + binDirectory + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make-kit.sh failed for " + binDirectory);
    return binDirectory + (binDirectory.back() == '/' ? "" : "/") + "FB/fb30/";
}

const std::string& FirebirdKitDirectory() {
    static const TempDir programDirectory;
    static const std::string kit = MakeFirebirdKit(programDirectory.Path() + "bin");
    return kit;
}

std::string KitClientLibrary(const std::string& kitDirectory) { return kitDirectory + "libfbclient.so.2"; }

std::unique_ptr<kx::fb::Client> LoadFirebirdClient(const std::string& kitDirectory) {
    return std::make_unique<kx::fb::Client>(KitClientLibrary(kitDirectory), kitDirectory);
}

kx::fb::ConnectOptions EmbeddedOptions(const std::string& characterSet) {
    kx::fb::ConnectOptions options = kx::fb::UserConnectOptions("SYSDBA", "masterkey", characterSet);
    // Looking at a database must not change it: its ON CONNECT triggers may write rows.
    options.noDatabaseTriggers = true;
    return options;
}

}  // namespace kxtest
