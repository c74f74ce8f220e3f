/*
 * Builds, copies and drives the Firebird kits that tests run on: a 3.0 kit made once per process
 * by the project's script, 2.5 kits copied from shared kits and made writable, and helpers that
 * run a kit's tools or load its client with FIREBIRD pointing at the kit.
 */
#include "support/kxFirebirdKit.h"

#include "support/kxTestSupport.h"

#include <filesystem>
#include <stdexcept>

namespace kxtest {

std::string MakeFirebirdKit(const std::string& binDirectory) {
    const CommandResult made = RunCommand({SourcePath("scripts/make-kit.sh"), binDirectory});
    if (made.exitCode != 0)
        throw std::runtime_error("make-kit.sh failed for " + binDirectory + ":\n" + made.output);
    // "/tmp/x/bin" and "/tmp/x/bin/" both give "/tmp/x/bin/FB/fb30/".
    return binDirectory + (binDirectory.back() == '/' ? "" : "/") + "FB/fb30/";
}

const std::string& FirebirdKitDirectory() {
    // Function-local statics are built on the first call only, and the temporary directory lives
    // until exit, so every later call returns the same kit.
    static const TempDir programDirectory;
    static const std::string kit = MakeFirebirdKit(programDirectory.Path() + "bin");
    return kit;
}

namespace {

// Copies a shared kit into the program directory's FB/`folder`, writable, its library links made links again.
std::string CopySharedKit(const std::string& programDirectory, const std::string& sharedKit,
                          const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path kit = fs::path(programDirectory) / "FB" / folder;
    fs::create_directories(kit.parent_path());
    // Links are copied as links; the copy then gets owner write permission, entry by entry and on
    // its root, so tests can change and remove it.
    fs::copy(SharedKitPath(sharedKit), kit, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const auto& entry : fs::recursive_directory_iterator(kit)) {
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    fs::permissions(kit, fs::perms::owner_write, fs::perm_options::add);
    // A link kept as a small file holding the name of a file beside it.
    for (const auto& entry : fs::directory_iterator(kit / "lib")) {
        // A file in lib of at most 64 bytes whose content is a plain name of an existing sibling
        // is replaced by a symlink to that name; larger files and contents with a '/' stay as they
        // are.
        if (!entry.is_regular_file() || entry.file_size() > 64) continue;
        const std::string target = ReadFile(entry.path().string());
        if (target.find('/') != std::string::npos || !fs::exists(kit / "lib" / target)) continue;
        fs::remove(entry.path());
        fs::create_symlink(target, entry.path());
    }
    return kit.string() + "/";
}

}  // namespace

std::string CopyFirebird25Kit(const std::string& programDirectory, const std::string& folder) {
    return CopySharedKit(programDirectory, "fb25", folder);
}

std::string CopyFirebird25I386Kit(const std::string& programDirectory) {
    return CopySharedKit(programDirectory, "fb25-i386", "fb15");
}

namespace {

void RunKitTool(const std::string& program, const std::vector<std::string>& arguments,
                const kx::EnvironmentVariables& environment) {
    std::vector<std::string> command{program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandResult run = RunCommand(command, environment);
    // A nonzero exit becomes an exception that carries the tool's output.
    if (run.exitCode != 0) throw std::runtime_error(program + " failed:\n" + run.output);
}

}  // namespace

void RunFirebirdTool(const std::string& kitDirectory, const std::string& tool,
                     const std::vector<std::string>& arguments) {
    RunKitTool(kitDirectory + tool, arguments, {{"FIREBIRD", kitDirectory}});
}

void RunFirebird25Tool(const std::string& kitDirectory, const std::string& tool,
                       const std::vector<std::string>& arguments) {
    // The lock directory is created inside the kit before FIREBIRD_LOCK points the tool at it.
    std::filesystem::create_directories(kitDirectory + "lock");
    RunKitTool(kitDirectory + "bin/" + tool, arguments,
               {{"FIREBIRD", kitDirectory},
                {"FIREBIRD_LOCK", kitDirectory + "lock"},
                {"ISC_USER", "SYSDBA"},
                {"ISC_PASSWORD", kFirebird25Password}});
}

std::string KitClientLibrary(const std::string& kitDirectory) { return kitDirectory + "libfbclient.so.2"; }

std::unique_ptr<kx::fb::Client> LoadFirebirdClient(const std::string& kitDirectory) {
    return std::make_unique<kx::fb::Client>(KitClientLibrary(kitDirectory), kitDirectory);
}

kx::fb::ConnectOptions EmbeddedOptions(const std::string& characterSet) {
    // SYSDBA with the password masterkey, in the given character set.
    kx::fb::ConnectOptions options = kx::fb::UserConnectOptions("SYSDBA", "masterkey", characterSet);
    // Looking at a database must not change it: its ON CONNECT triggers may write rows.
    options.noDatabaseTriggers = true;
    return options;
}

}  // namespace kxtest
