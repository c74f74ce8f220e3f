// The SYSDBA password is a setting, so that a site with its own password needs no rebuild.
#include "base/kxIniFile.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxEnvironment.h"

namespace {
constexpr const char* kDefaultPassword = "pondweave";
}

std::string TkxConfigFileManager::ReadPassword() {
    if (auto fromEnvironment = kx::platform::GetEnvironment("MORVANE_PASSWORD")) return *fromEnvironment;
    try {
        const kx::IniFile data(TkxFileSystemHelper::GetConfigFileName(cfData));
        return data.ReadString("CONNECTION", "Password", kDefaultPassword);
    } catch (const EkxConfigFileReadError&) {
        // No settings file is a site that kept the server's password; a wrong one shows at the first login.
        return kDefaultPassword;
    }
}
