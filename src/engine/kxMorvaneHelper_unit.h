// Server kinds and ODS versions, the kits beside the program, the work files of a conversion, the program's
// configuration files, and the exceptions the engine raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx {

using StringList = std::vector<std::string>;

}  // namespace kx

/// The server kits; the values are stored and passed between modules, so they are fixed.
enum TkxServerKind : std::uint8_t {
    skUnknown = 0,
    skInterbaseYaffil = 1,
    skFirebird15 = 2,
    skFirebird20 = 3,
    skFirebird21 = 4,
    skFirebird25 = 5,
    skFirebird30 = 6,
};

/// The on-disk structures the engine recognises.
enum TkxODSVersion : std::uint8_t {
    odsUnknown = 0,
    ods10 = 1,
    ods110 = 2,
    ods111 = 3,
    ods112 = 4,
    ods120 = 5,
    ods8 = 6,  // InterBase 4
    ods9 = 7,  // InterBase 5
};

/// The program's own files.
enum TkxConfigFileKind : std::uint8_t {
    cfLanguages = 0,
    cfSubstitute = 1,
    cfData = 2,
    cfFirebirdConf = 3,
    cfUDFLibrary = 4,
    cfIBUDFLibrary = 5,
};

// Exceptions carrying only a message. Any other failure is a plain std::runtime_error or a server error.
#define KX_DECLARE_EXCEPTION(Name)               \
    class Name : public std::runtime_error {     \
    public:                                      \
        using std::runtime_error::runtime_error; \
    }
KX_DECLARE_EXCEPTION(EkxInterruptConvertProcess);  // the conversion ends here
KX_DECLARE_EXCEPTION(EkxNeedFreeSpace);
KX_DECLARE_EXCEPTION(EkxUnknownServerVersion);
KX_DECLARE_EXCEPTION(EkxPathNotAccessible);
KX_DECLARE_EXCEPTION(EkxConfigFileReadError);
namespace kx {
KX_DECLARE_EXCEPTION(StreamedRestoreFailed);  // the backup went well; a restore from a file may still
}  // namespace kx
#undef KX_DECLARE_EXCEPTION

/// Display name of a kind; the localized lsUnknownServerType for skUnknown and unrecognised values.
std::string ServerName(TkxServerKind kind);
/// "10.1" ... "12.0"; the localized lsUnknownDatabaseType otherwise.
std::string GetODSVersionName(TkxODSVersion ods);
/// The kit that serves a database of this ODS; skUnknown when none.
TkxServerKind GetServerKindByODS(TkxODSVersion ods);
/// The kit used to open a database of this kind (InterBase/Yaffil and 1.5 go to 2.0).
TkxServerKind GetWorkServerKind(TkxServerKind kind);

namespace kx {

/// Whether the kit's server has database triggers (ON CONNECT, transaction), and so the switches that keep
/// them from firing: Firebird 2.1 and later.
bool KnowsDatabaseTriggers(TkxServerKind kind);
/// The kit that usually works on a database of the source's kind: its own from 2.5 on, the 1.5 kit before.
TkxServerKind UsualWorkKit(TkxServerKind source);
/// Whether the kit's engine opens databases of the source's on-disk structure: its own, and an older ODS 11
/// one for a 2.x kit (2.5 opens 11.0 to 11.2; the 64-bit 2.5 engine refuses ODS 10 made by 32-bit servers).
bool OpensStructureOf(TkxServerKind kit, TkxServerKind source);
/// The newest kit before Firebird 3.0 that opens the source's structure: the one to name when none is
/// present.
TkxServerKind NewestOldKitFor(TkxServerKind source);
/// The longest database path, in bytes, that Firebird's own columns hold (MON$DATABASE_NAME is VARCHAR(255)):
/// a database at a longer path fails the first query that reads them.
constexpr std::size_t kLongestDatabasePath = 255;
/// The ODS of a major.minor pair read from a database.
TkxODSVersion GetODSVersionByNumbers(int major, int minor);
/// The kit's folder under "FB" beside the program ("fb30"); empty for skUnknown and unrecognised values.
std::string ServerKitFolderName(TkxServerKind kind);

}  // namespace kx

/// Kits, work files and plain file operations; class operations only.
class TkxFileSystemHelper {
public:
    TkxFileSystemHelper() = delete;

    /// Directory of the executable, with a trailing separator.
    static std::string GetProgramDirectory();
    /// Replaces the program directory (tests, and a program started from a copied tree); empty restores it.
    static void SetProgramDirectory(const std::string& directory);

    /// Absolute kit directory with a trailing separator; empty for skUnknown and unrecognised values.
    static std::string GetServerDirectory(TkxServerKind kind);
    /// Whether the kit's directory holds a client library: a kit that is absent is not tried.
    static bool KitPresent(TkxServerKind kind);
    /// Whether the kit is one this process cannot load (a 32-bit kit beside a 64-bit program): the program
    /// runs its server on this machine and reaches it with Firebird 3.0's client.
    static bool RunsAsServer(TkxServerKind kind);
    /// The kit that works on a database of the source's kind: the usual one when present, else the nearest
    /// newer old kit present that opens the structure; skUnknown when none is present.
    static TkxServerKind WorkKitFor(TkxServerKind source);
    /// The first client library present in the directory; empty when none is.
    static std::string GetClientLibraryName(const std::string& directory);
    /// Kit directory + client library name; the bare directory when no library is present; empty for unknown
    /// kinds.
    static std::string GetClientLibraryPath(TkxServerKind kind);
    /// Kit directory + the client library for work through the kit's running server ("libfbclient.so");
    /// the bare directory when absent; empty for unknown kinds.
    static std::string GetServerClientLibraryPath(TkxServerKind kind);

    /// dir + stem + "_CONVERT_COPY.gdb" of the expanded name.
    static std::string GetCopyFileName(const std::string& fileName);
    /// dir + stem + "_CONVERT_BACKUP.gbk" of the expanded name.
    static std::string GetBackupFileName(const std::string& fileName);
    /// Whether the file is a gbak backup: by its first bytes when they are a backup's or a database's,
    /// otherwise (no such file, or neither) by an extension containing "gbk" with exact case.
    static bool IsBackup(const std::string& fileName);
    /// name + "." + extension.
    static std::string AddFileExtension(const std::string& fileName, const std::string& extension);
    /// Deletes the file when the name is not empty and it exists; true when a file was deleted.
    static bool DeleteIfExists(const std::string& fileName);
    /// dir + stem_N + ext for the first N in 1..100 that is free; dir + name when all are taken.
    static std::string GetFreeFileName(const std::string& directory, const std::string& fileName);
    /// The path when nothing is at it, else GetFreeFileName beside it.
    static std::string FreeName(const std::string& path);
    /// Gives the source a second name, the target or a free name beside it when the target is taken, and
    /// returns that name; the source keeps its own. Throws std::runtime_error (lsFileDoesntExists when the
    /// source is missing, the system's reason when no link can be made).
    static std::string LinkToFreeName(const std::string& source, const std::string& target);
    /// Creates an empty file at the target, or at a free name beside it when the target is taken, never
    /// replacing a file, and returns that name.
    static std::string CreateAtFreeName(const std::string& target);
    /// Size in bytes, -1 when the file cannot be found.
    static std::int64_t GetFileSize64(const std::string& fileName);
    /// -1 when the file system of the path has `size` bytes free, else the bytes missing.
    /// Throws std::runtime_error (lsDirectoryAccessError) when neither the directory nor its drive is
    /// reachable.
    static std::int64_t GetDiskSpaceShortage(const std::string& path, std::int64_t size);
    /// Copies the content; nothing happens when the source does not exist.
    static void CopyFileContents(const std::string& source, const std::string& destination);
    /// Copies the InterBase/Yaffil kit's function libraries beside the program; never throws.
    static void CopyUDFLibs(TkxServerKind kind);
    /// Deletes "firebird.conf" and the two function libraries of the program directory; never throws.
    static void DeleteServerFiles();
    /// Writes "firebird.conf" into the program directory and the kit directory (empty when `clear`);
    /// `throughServer`: the kit's library is also the client of a server on this machine.
    static void WriteFirebirdConf(const std::string& kitDirectory, bool clear, bool throughServer = false);
    /// Names the kit's own engine plugin in its "plugins.conf", so that a kit moved with the program loads
    /// its own engine; a kit without one is left as it is.
    static void WritePluginsConf(const std::string& kitDirectory);
    /// Creates the file's directory when missing; throws EkxPathNotAccessible when that fails.
    static void CheckPathAccessible(const std::string& path);

    /// Whether "Data" exists beside the program after trying to create it.
    static bool ForceDataDirectory();
    /// The user copy of a configuration file; empty when "Data" cannot be made.
    static std::string GetUserConfigFileName(TkxConfigFileKind kind);
    /// The shipped default ("DefData"), or the program-directory file for kinds 3 to 5.
    static std::string GetDefaultConfigFileName(TkxConfigFileKind kind);
    /// The non-empty user copy, else the non-empty default; throws EkxConfigFileReadError when neither.
    static std::string GetConfigFileName(TkxConfigFileKind kind);
};

/// Reads and writes "languages.ini", "substitute.ini" and "data.ini"; class operations only, nothing cached.
class TkxConfigFileManager {
public:
    TkxConfigFileManager() = delete;

    static constexpr int DefaultNumBuffers = 8192;
    static constexpr int DefaultPageSize = 8192;

    /// Section names of "languages.ini"; a missing file is shown as a warning and leaves the list as it was.
    static void ReadLanguageList(kx::StringList& list);
    /// key=value lines of a language section; throws EkxConfigFileReadError (lsLanguageNotFound) when
    /// missing.
    static void ReadLanguageSection(const std::string& language, kx::StringList& list);
    static void ReadSubstituteList(kx::StringList& list);
    static void WriteSubstituteList(const kx::StringList& list);
    static void ReadDeleteUDFList(kx::StringList& list);
    static void WriteDeleteUDFList(const kx::StringList& list);
    /// Both lists as the program ships them (DefData), whatever the user's copy says.
    static void ReadShippedFunctionLists(kx::StringList& substitutions, kx::StringList& deletions);
    /// Adds the items of "CodePageList" to the list.
    static void ReadCodePageList(kx::StringList& list);
    static int ReadDefaultNumBuffers();
    static int ReadDefaultPageSize();
    /// The SYSDBA password: MORVANE_PASSWORD, else key "Password" of section "CONNECTION" of "data.ini", else
    /// the built-in default. Never logged or shown.
    static std::string ReadPassword();
};
