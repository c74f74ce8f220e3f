// Kits beside the program, the work files of a conversion, and the plain file operations of the engine.
// The current directory is never changed: kit paths are taken against the program directory.
#include <algorithm>
#include <array>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/detail/kxLocalServer.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "firebird/kxDatabaseHeader.h"
#include "platform/kxFileSystem.h"

namespace fs = kx::fs;

namespace {

// Client libraries in order of preference: embedded access first.
constexpr std::array<const char*, 3> kClientLibraries{"libfbembed.so", "libfbclient.so", "libgds.so"};
// The library that reaches the kit's own running server ("localhost:").
constexpr char kServerClientLibrary[] = "libfbclient.so";

std::string& ProgramDirectoryOverride() {
    static std::string directory;
    return directory;
}

// "libfbclient.so.2" and "libfbclient.so.3.0.11" are versions of "libfbclient.so".
bool IsVersionOf(const std::string& candidate, const std::string& library) {
    if (candidate.size() <= library.size() + 1 || !candidate.starts_with(library + ".")) return false;
    const std::string suffix = candidate.substr(library.size() + 1);
    return std::all_of(suffix.begin(), suffix.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// The library itself, else its shortest versioned name (the link the loader would use); empty when none.
std::string FindLibraryIn(const std::string& directory, const std::string& library) {
    if (fs::FileExists(directory + library)) return library;
    std::string best;
    for (const auto& name : fs::ListDirectory(directory)) {
        if (!IsVersionOf(name, library) || !fs::FileExists(directory + name)) continue;
        if (best.empty() || name.size() < best.size() || (name.size() == best.size() && name < best))
            best = name;
    }
    return best;
}

// The library in the kit root, else in its lib folder; the name relative to the kit, empty when none.
std::string FindKitLibrary(const std::string& kitDirectory, const std::string& library) {
    const std::string root = fs::IncludeTrailingSeparator(kitDirectory);
    const std::string libFolder = std::string("lib") + fs::Separator();
    if (auto name = FindLibraryIn(root, library); !name.empty()) return name;
    if (auto name = FindLibraryIn(root + libFolder, library); !name.empty()) return libFolder + name;
    return "";
}

std::string DirectoryAccessErrorText(const std::string& directory) {
    return GetLocalizedString(lsDirectoryAccessError) + ":\r\n  \"" + directory + "\"";
}

std::string FileDoesntExistText(const std::string& fileName) {
    return kx::Format(GetLocalizedString(lsFileDoesntExists), {fileName});
}

// Work file: directory and stem of the expanded name, a suffix and an extension.
std::string WorkFileName(const std::string& fileName, const std::string& suffix,
                         const std::string& extension) {
    const std::string expanded = fs::ExpandFileName(fileName);
    const std::string name = fs::ExtractFileName(expanded);
    const std::string stem = name.substr(0, name.size() - fs::ExtractFileExt(name).size());
    return fs::ExtractFileDir(expanded) + stem + suffix + "." + extension;
}

std::string ConfigFileNameOf(TkxConfigFileKind kind) {
    return fs::ExtractFileName(TkxFileSystemHelper::GetDefaultConfigFileName(kind));
}

}  // namespace

std::string TkxFileSystemHelper::GetProgramDirectory() {
    const std::string& chosen = ProgramDirectoryOverride();
    return chosen.empty() ? fs::ProgramDirectory() : chosen;
}

void TkxFileSystemHelper::SetProgramDirectory(const std::string& directory) {
    ProgramDirectoryOverride() =
        directory.empty() ? "" : fs::IncludeTrailingSeparator(fs::ExpandFileName(directory));
}

std::string TkxFileSystemHelper::GetServerDirectory(TkxServerKind kind) {
    const std::string folder = kx::ServerKitFolderName(kind);
    if (folder.empty()) return "";
    const std::string relative = std::string("FB") + fs::Separator() + folder;
    return fs::IncludeTrailingSeparator(fs::ExpandFileName(relative, GetProgramDirectory()));
}

std::string TkxFileSystemHelper::GetClientLibraryName(const std::string& directory) {
    for (const char* library : kClientLibraries) {
        if (auto name = FindKitLibrary(directory, library); !name.empty()) return name;
    }
    return "";
}

bool TkxFileSystemHelper::KitPresent(TkxServerKind kind) {
    const std::string directory = GetServerDirectory(kind);
    return !directory.empty() && fs::DirectoryExists(directory) && !GetClientLibraryName(directory).empty();
}

bool TkxFileSystemHelper::RunsAsServer(TkxServerKind kind) {
    return kx::IsServerKit(GetServerDirectory(kind));
}

TkxServerKind TkxFileSystemHelper::WorkKitFor(TkxServerKind source) {
    const TkxServerKind usual = kx::UsualWorkKit(source);
    // A kit that runs as a server of its own is slow beside one in the process: it serves the structures of
    // its own kind, and others only where no kit in the process opens them.
    const bool usualPresent = KitPresent(usual);
    if (usualPresent && (usual == source || !RunsAsServer(usual))) return usual;
    // A user on Linux can get a 2.5 kit, hardly a 2.0 or 2.1 one.
    for (int kit = usual + 1; kit < skFirebird30; ++kit) {
        const auto newer = static_cast<TkxServerKind>(kit);
        if (kx::OpensStructureOf(newer, source) && KitPresent(newer)) return newer;
    }
    return usualPresent ? usual : skUnknown;
}

std::string TkxFileSystemHelper::GetClientLibraryPath(TkxServerKind kind) {
    const std::string directory = GetServerDirectory(kind);
    if (directory.empty()) return "";
    return directory + GetClientLibraryName(directory);
}

std::string TkxFileSystemHelper::GetServerClientLibraryPath(TkxServerKind kind) {
    const std::string directory = GetServerDirectory(kind);
    if (directory.empty()) return "";
    return directory + FindKitLibrary(directory, kServerClientLibrary);
}

std::string TkxFileSystemHelper::GetCopyFileName(const std::string& fileName) {
    return WorkFileName(fileName, "_CONVERT_COPY", "gdb");
}

std::string TkxFileSystemHelper::GetBackupFileName(const std::string& fileName) {
    return WorkFileName(fileName, "_CONVERT_BACKUP", "gbk");
}

bool TkxFileSystemHelper::IsBackup(const std::string& fileName) {
    // Backups are named .fbk as often as .gbk: what the file holds decides when it tells.
    if (fs::FileExists(fileName)) {
        try {
            const std::string start = kx::ReadFileStart(fileName);
            if (kx::ParseBackupFormat(start)) return true;
            if (kx::ParseDatabaseHeader(start)) return false;
        } catch (const std::exception&) {
            // An unreadable file is judged by its name; opening it later reports why it cannot be read.
        }
    }
    return fs::ExtractFileExt(fileName).find("gbk") != std::string::npos;
}

std::string TkxFileSystemHelper::AddFileExtension(const std::string& fileName, const std::string& extension) {
    return fileName + "." + extension;
}

bool TkxFileSystemHelper::DeleteIfExists(const std::string& fileName) {
    if (fileName.empty() || !fs::FileExists(fileName)) return false;
    return fs::DeleteFile(fileName);
}

std::string TkxFileSystemHelper::GetFreeFileName(const std::string& directory, const std::string& fileName) {
    const std::string extension = fs::ExtractFileExt(fileName);
    const std::string stem = fileName.substr(0, fileName.size() - extension.size());
    for (int number = 1; number <= 100; ++number) {
        const std::string candidate = directory + stem + "_" + std::to_string(number) + extension;
        if (!fs::PathTaken(candidate)) return candidate;
    }
    return directory + fileName;
}

std::string TkxFileSystemHelper::FreeName(const std::string& path) {
    return fs::PathTaken(path) ? GetFreeFileName(fs::ExtractFileDir(path), fs::ExtractFileName(path)) : path;
}

std::string TkxFileSystemHelper::LinkToFreeName(const std::string& source, const std::string& target) {
    if (!fs::FileExists(source)) throw std::runtime_error(FileDoesntExistText(source));
    const std::string newName = FreeName(target);
    // Never replaces: when every free name is taken the link is refused.
    if (!fs::LinkNoReplace(source, newName)) {
        throw std::runtime_error(kx::Format("Every free name beside \"%s\" is taken", {target}));
    }
    return newName;
}

std::string TkxFileSystemHelper::CreateAtFreeName(const std::string& target) {
    // Another program may take the free name first: the next one is tried.
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string newName = FreeName(target);
        if (fs::WriteNewFile(newName, "")) return newName;
    }
    throw std::runtime_error(kx::Format("Every free name beside \"%s\" is taken", {target}));
}

std::int64_t TkxFileSystemHelper::GetFileSize64(const std::string& fileName) {
    return fs::FileSize(fileName);
}

std::int64_t TkxFileSystemHelper::GetDiskSpaceShortage(const std::string& path, std::int64_t size) {
    const std::string directory = fs::ExtractFileDir(fs::ExpandFileName(path));
    const auto freeSpace = fs::FreeSpace(directory);
    if (!freeSpace) throw std::runtime_error(DirectoryAccessErrorText(directory));
    return size > *freeSpace ? size - *freeSpace : -1;
}

void TkxFileSystemHelper::CopyFileContents(const std::string& source, const std::string& destination) {
    if (!fs::FileExists(source)) return;
    fs::CopyFile(source, destination);
}

void TkxFileSystemHelper::CopyUDFLibs(TkxServerKind kind) {
    if (kind != skInterbaseYaffil) return;
    try {
        const std::string kit = GetServerDirectory(kind);
        for (const auto library : {cfUDFLibrary, cfIBUDFLibrary}) {
            CopyFileContents(kit + ConfigFileNameOf(library), GetDefaultConfigFileName(library));
        }
    } catch (const std::exception&) {
        // The restore reports what the missing libraries break.
    }
}

void TkxFileSystemHelper::DeleteServerFiles() {
    for (const auto file : {cfFirebirdConf, cfUDFLibrary, cfIBUDFLibrary}) {
        try {
            DeleteIfExists(GetDefaultConfigFileName(file));
        } catch (const std::exception&) {
            // Cleanup is best effort: a file left behind is rewritten or replaced next time.
        }
    }
}

void TkxFileSystemHelper::WriteFirebirdConf(const std::string& kitDirectory, bool clear, bool throughServer) {
    // External functions from the kit's UDF folder only: without the line Firebird 3.0 refuses every one, so
    // views and fields that call one could be neither dropped nor created. An old server on this machine
    // knows only the legacy login. Each attachment keeps a page cache of its own (Classic): the latches of a
    // shared cache made a restore take twice as long.
    const std::string providers = throughServer
                                      ? "Providers = Remote, Engine12\r\nAuthClient = Legacy_Auth\r\n"
                                      : "Providers = Engine12\r\n";
    const std::string content = clear ? ""
                                      : "RootDirectory = " + kitDirectory + "\r\n" + providers +
                                            "UdfAccess = Restrict UDF\r\nServerMode = Classic\r\n";
    fs::ReplaceFile(GetDefaultConfigFileName(cfFirebirdConf), content);
    // A relative (or empty) kit directory is taken against the program directory, as every kit path is.
    const std::string kit = kitDirectory.empty() ? GetProgramDirectory()
                                                 : fs::ExpandFileName(kitDirectory, GetProgramDirectory());
    fs::ReplaceFile(fs::IncludeTrailingSeparator(kit) + ConfigFileNameOf(cfFirebirdConf), content);
}

void TkxFileSystemHelper::WritePluginsConf(const std::string& kitDirectory) {
    const std::string kit = fs::IncludeTrailingSeparator(kitDirectory);
    const std::string engine = kit + "plugins" + fs::Separator() + "libEngine12.so";
    if (!fs::FileExists(engine)) return;
    fs::ReplaceFile(kit + "plugins.conf", "Plugin = Engine12 {\n\tModule = " + engine + "\n}\n");
}

void TkxFileSystemHelper::CheckPathAccessible(const std::string& path) {
    const std::string directory = fs::ExtractFileDir(fs::ExpandFileName(path));
    if (fs::DirectoryExists(directory)) return;
    if (!fs::CreateDirectories(directory)) throw EkxPathNotAccessible(DirectoryAccessErrorText(directory));
}
