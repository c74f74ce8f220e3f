// File-system operations the engine needs, free of any operating-system type.
// Paths are UTF-8 strings in the native form; directories returned carry a trailing separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kx::fs {

/// The native path separator.
char Separator();

/// Whether a regular file (or anything but a directory) exists at the path.
bool FileExists(const std::string& path);
/// Whether a directory exists at the path.
bool DirectoryExists(const std::string& path);
/// Size in bytes, or -1 when the file cannot be found.
std::int64_t FileSize(const std::string& path);
/// Whether anything is at the path, a dangling symbolic link included.
bool PathTaken(const std::string& path);
/// Whether both paths name one file (device and inode), also through links.
bool SameFile(const std::string& a, const std::string& b);

/// What tells whether a file changed: its size and its last modification.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
/// The file's stamp; nullopt when it cannot be found.
std::optional<FileStamp> StampOf(const std::string& path);

/// Marks a file as in use by this process until destroyed, so that a second run on the same file can tell.
/// The mark is advisory: it keeps no program from opening the file; Hold keeps most Firebird engines out.
class InUseMark {
public:
    /// Takes the mark unless another holder has it; a file that cannot be opened gets none.
    explicit InUseMark(const std::string& path);
    ~InUseMark();
    InUseMark(const InUseMark&) = delete;
    InUseMark& operator=(const InUseMark&) = delete;
    /// Whether another process, or another mark of this one, holds the file.
    bool HeldElsewhere() const { return heldElsewhere_; }
    /// Holds the marked file until destroyed with a shared lock of the whole file. The Firebird engines that
    /// open a database for themselves alone (SuperServer, Firebird's default, also embedded) need that lock
    /// exclusively and cannot open the file meanwhile; engines that share a database (Classic, as the
    /// program's own) still can. False when such an engine has it open, or without a mark.
    bool Hold();

private:
    std::intptr_t handle_ = -1;
    bool heldElsewhere_ = false;
};

/// A file opened for reads at any offset until destroyed.
class FileReader {
public:
    /// Throws std::runtime_error naming the file when it cannot be opened.
    explicit FileReader(const std::string& path);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    std::int64_t Size() const;
    /// Up to `size` bytes from the offset on, fewer at the file's end. Throws std::runtime_error naming the
    /// file when they cannot be read.
    std::string ReadAt(std::int64_t offset, std::size_t size) const;

private:
    std::string path_;
    std::intptr_t handle_ = -1;
};

/// Told the bytes copied so far and the source's size: once before the first byte, then after every piece.
/// What it throws ends the copy.
using CopyProgress = std::function<void(std::int64_t done, std::int64_t total)>;
/// Copies a file, replacing the destination; throws std::runtime_error naming the file on failure. A copy
/// that fails or is ended by the progress callback leaves no destination behind.
void CopyFile(const std::string& source, const std::string& destination, const CopyProgress& progress = {});
/// Up to `limit` bytes from the start of the file (all of it without a limit). Throws std::runtime_error
/// naming the file when it cannot be opened or read.
std::string ReadFile(const std::string& path, std::size_t limit = SIZE_MAX);
/// Writes the bytes beside the file and renames them over it, so that a failed write never leaves half a
/// file. Throws std::runtime_error naming the file.
void ReplaceFile(const std::string& path, const std::string& bytes);
/// Writes the bytes over the file's own from the offset on. Throws std::runtime_error naming the file.
void WriteAt(const std::string& path, std::int64_t offset, const std::string& bytes);
/// The names of the entries of a directory, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> ListDirectory(const std::string& directory);
/// Creates a file that must not exist yet (never through a link) and writes the bytes; false when something
/// is at the path already. Throws std::runtime_error naming the file when it cannot be written.
bool WriteNewFile(const std::string& path, const std::string& bytes);
/// Gives a file a second name (a hard link), never replacing anything at it. False when something is at the
/// new name; throws std::runtime_error with the system's reason otherwise (a file system without hard links).
bool LinkNoReplace(const std::string& existing, const std::string& newName);
/// Renames over the target in one step: the target's name holds one of the two files at every moment. Throws
/// std::runtime_error with the system's reason.
void RenameOver(const std::string& source, const std::string& target);
/// Flushes the file's contents to the disk; throws std::runtime_error with the system's reason.
void SyncFile(const std::string& path);
/// Flushes the entries of the directory that holds the path (renames, links, new files) to the disk; throws
/// std::runtime_error with the system's reason.
void SyncDirectoryOf(const std::string& path);
/// Deletes a file; false when it could not be deleted.
bool DeleteFile(const std::string& path);
/// Creates one directory level; false on failure (an existing directory is success).
bool CreateDirectory(const std::string& path);
/// Creates a directory with all missing parents; false on failure.
bool CreateDirectories(const std::string& path);

/// The process's current directory, with a trailing separator.
std::string CurrentDirectory();
/// The directory of the running executable, with a trailing separator.
std::string ProgramDirectory();

/// Absolute form of a path: relative paths are taken against `base` (the current directory when empty);
/// "." and ".." parts are resolved textually.
std::string ExpandFileName(const std::string& path, const std::string& base = {});
/// Directory part of a path, with a trailing separator ("" when the path has none).
std::string ExtractFileDir(const std::string& path);
/// File name part of a path.
std::string ExtractFileName(const std::string& path);
/// Extension including its dot ("" when none); a dot in a directory name does not count.
std::string ExtractFileExt(const std::string& path);
/// Appends a separator when the path does not end with one; an empty path stays empty.
std::string IncludeTrailingSeparator(const std::string& path);

/// Free bytes available to this process on the file system that holds the path; nullopt when neither the path
/// nor any existing ancestor directory can be reached.
std::optional<std::int64_t> FreeSpace(const std::string& path);
/// Mount point of the file system that holds the path (its nearest existing ancestor); "" when unreachable.
std::string VolumeName(const std::string& path);
/// Whether both paths lie on the same file system (device of their nearest existing ancestors).
bool SameDrive(const std::string& a, const std::string& b);

/// Whether the directory can be written: a file is created and removed there.
bool DirectoryWritable(const std::string& directory);
/// Whether the directory's file system gives a file a second name (FAT, exFAT and some network shares do
/// not): a file is created, linked and removed there. True when no file can be made there to try.
bool HardLinksAllowed(const std::string& directory);

/// Makes a new directory, readable by this user only, in the system's directory for temporary files (TMPDIR,
/// else /tmp), its name starting with `prefix`; throws std::runtime_error with the system's reason.
std::string CreateTemporaryDirectory(const std::string& prefix);
/// Deletes the directory with everything in it; links are removed, not followed. A missing one is no error.
void DeleteTree(const std::string& directory);
/// Makes `link` a symbolic link to `target`; throws std::runtime_error with the system's reason.
void CreateSymbolicLink(const std::string& target, const std::string& link);

/// Who owns a file and who may do what with it.
struct OwnerAndMode {
    std::uint32_t user = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;  // the permission bits
    bool operator==(const OwnerAndMode&) const = default;
};
/// The file's owner and mode; nullopt when it cannot be found.
std::optional<OwnerAndMode> OwnerAndModeOf(const std::string& path);
/// Gives the file the owner, group and mode; throws std::runtime_error with the system's reason for what this
/// process may not set (the mode is set even then).
void SetOwnerAndMode(const std::string& path, const OwnerAndMode& wanted);

}  // namespace kx::fs
