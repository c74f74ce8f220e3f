#include "support/kxFirebirdKit.h"

#include "support/kxTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

std::string CopyFirebird25Kit(const std::string& programDirectory) {
    namespace fs = std::filesystem;
    const fs::path kit = fs::path(programDirectory) / "FB" / "fb25";
    fs::create_directories(kit.parent_path());
    fs::copy(fs::path(MORVANE_KITS_DIR) / "fb25", kit,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const auto& entry : fs::recursive_directory_iterator(kit)) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    fs::permissions(kit, fs::perms::owner_write, fs::perm_options::add);
    // A link kept as a small file holding the name of a file beside it.
    for (const auto& entry : fs::directory_iterator(kit / "lib")) {
        if (!entry.is_regular_file() || entry.file_size() > 64) continue;
        const std::string target = ReadFile(entry.path().string());
        if (target.find('/') != std::string::npos || !fs::exists(kit / "lib" / target)) continue;
        fs::remove(entry.path());
        fs::create_symlink(target, entry.path());
    }
    return kit.string() + "/";
}

void RunFirebird25Tool(const std::string& kitDirectory, const std::string& arguments) {
    const std::string command = "FIREBIRD='" + kitDirectory + "' FIREBIRD_LOCK='" + kitDirectory +
                                "lock' ISC_USER=SYSDBA ISC_PASSWORD=" + kFirebird25Password + " " +
                                kitDirectory + "bin/" + arguments + " 2>&1";
    std::filesystem::create_directories(kitDirectory + "lock");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + command);
    std::string output;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, read);
    if (::pclose(pipe) != 0) throw std::runtime_error(command + " failed:\n" + output);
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
