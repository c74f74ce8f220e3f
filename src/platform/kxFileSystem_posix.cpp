// File-system operations on POSIX systems (Linux).
#include "platform/kxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace kx::fs {
namespace {

constexpr char kSeparator = '/';
constexpr std::string_view kRoot = "/";
// The progress of a copy is told after every piece: large enough for the disk's speed, small enough that a
// stop request is seen at once.
constexpr std::size_t kCopyPiece = std::size_t{1} << 20;
// The kernel refused this way of copying before a byte moved; another way may work.
constexpr int kCopyUnsupported = -1;

// Turns an errno value into the system's message text for the error strings thrown throughout this
// file.
std::string ErrorText(int error) { return std::system_category().message(error); }

// Owns one descriptor and closes it on destruction; a negative value means none, so a failed open
// can be held and tested with operator bool.
class UniqueFd {
public:
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    /// Closes now; the result of close() (a delayed write error shows there).
    int Close() {
        // Close can be called more than once: after the first call fd_ is -1, and later calls,
        // including the destructor's, return 0 without touching any descriptor.
        const int result = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// The errno values after which CopyContent falls back to the next way of copying, for example
// EXDEV when the kernel will not copy across two file systems.
bool IsUnsupportedCopy(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

// Copies with a kernel call of the shape (in, out, length) -> bytes; 0 on success, else an errno value or
// kCopyUnsupported.
template <typename CopyPiece>
int KernelCopy(int in, int out, CopyPiece copyPiece, const std::function<void(std::size_t)>& copied) {
    // Falling back is allowed only while nothing has moved: once bytes went out, the file offsets
    // have advanced, so a later error is reported as it is rather than restarting with another
    // method.
    bool anyCopied = false;
    for (;;) {
        const ssize_t moved = copyPiece(in, out, kCopyPiece);
        if (moved > 0) {
            anyCopied = true;
            copied(static_cast<std::size_t>(moved));
        } else if (moved == 0) {
            return 0;
        } else if (errno != EINTR) {
            // A real errno is returned even for an unsupported code once a piece was copied, so
            // CopyContent does not try again from a moved offset.
            return !anyCopied && IsUnsupportedCopy(errno) ? kCopyUnsupported : errno;
        }
    }
}

// Loops over short writes, retrying after EINTR; returns 0 when every byte is written, else the
// errno that stopped it.
int WriteAll(int out, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(out, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// The last fallback: reads up to one piece into this process and writes it out, telling copied
// each piece's size only after it is fully written.
int BufferedCopy(int in, int out, const std::function<void(std::size_t)>& copied) {
    std::vector<char> buffer(kCopyPiece);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (const int error = WriteAll(out, buffer.data(), static_cast<std::size_t>(got)); error != 0)
            return error;
        copied(static_cast<std::size_t>(got));
    }
}

// The kernel copies without passing the data through this process where the file systems allow it.
// copied is told the size of every piece.
int CopyContent(int in, int out, const std::function<void(std::size_t)>& copied) {
    // Tried in order: copy_file_range, then sendfile, then BufferedCopy; each later step runs only
    // while the result is still kCopyUnsupported, so a real error stops the chain.
    int result = KernelCopy(
        in, out,
        [](int from, int to, std::size_t length) {
            return ::copy_file_range(from, nullptr, to, nullptr, length, 0);
        },
        copied);
    if (result == kCopyUnsupported) {
        result = KernelCopy(
            in, out,
            [](int from, int to, std::size_t length) { return ::sendfile(to, from, nullptr, length); },
            copied);
    }
    if (result == kCopyUnsupported) result = BufferedCopy(in, out, copied);
    return result;
}

// stat follows symbolic links, so every caller of this sees the target; PathTaken uses lstat
// instead to see the link itself.
bool StatPath(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info) == 0; }

// The directory above a path, with a trailing separator; the root is its own parent.
std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == kSeparator) path.pop_back();
    // Trailing separators are stripped first so that "/a/b/" gives "/a/" rather than "/a/b/"; "/a"
    // gives "/" and "/" keeps its own root.
    const std::string directory = ExtractFileDir(path);
    return directory.empty() ? std::string(kRoot) : directory;
}

// The in-use mark is a lock of one byte far beyond any database's end: no engine locks there, and an
// open-file-description lock survives the engines' own opening and closing of the file in this process.
constexpr off_t kInUseMarkOffset = std::numeric_limits<off_t>::max() - 1;

// The expanded path or its nearest ancestor that exists; empty when not even the root can be reached.
std::string NearestExisting(const std::string& path, struct stat& info) {
    if (path.empty()) return {};
    // The path is made absolute and normalised before the climb, so the loop meets kRoot and ends
    // instead of walking a relative name.
    std::string current = ExpandFileName(path);
    for (;;) {
        if (StatPath(current, info)) return current;
        if (current == kRoot) return {};
        current = ParentOf(current);
    }
}

// Identifies the mount a path lies on. The mount id tells a bind mount from the file system under it; kernels
// before 5.8 report only the device.
std::optional<std::uint64_t> MountIdentity(const std::string& path) {
    struct statx info {};
    // The result is compared only with other results from this function, so mixing a mount id with
    // a device number does not arise on one kernel.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &info) != 0) return std::nullopt;
    if (info.stx_mask & STATX_MNT_ID) return info.stx_mnt_id;
    return makedev(info.stx_dev_major, info.stx_dev_minor);
}

std::string RealPath(const std::string& path) {
    // realpath with a null buffer allocates the result, which the unique_ptr frees; an
    // unresolvable path gives an empty string.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// Resolves "." and ".." by text alone, without looking at the disk; ".." at the root stays at the
// root. For example "/a/./b/../c/" gives "/a/c/", and "/.." gives "/"; the path must not be empty.
std::string NormalizeAbsolute(const std::string& path) {
    std::vector<std::string_view> parts;
    const std::string_view text(path);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(kSeparator, start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const auto part : parts) (result += kSeparator) += part;
    // A trailing separator in the input is kept, and an empty part list still gives the root "/".
    if (result.empty() || path.back() == kSeparator) result += kSeparator;
    return result;
}

}  // namespace

char Separator() { return kSeparator; }

bool FileExists(const std::string& path) {
    struct stat info {};
    // Anything that is not a directory counts as a file here, including devices and sockets; a
    // dangling link gives false because stat follows it.
    return StatPath(path, info) && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return StatPath(path, info) && S_ISDIR(info.st_mode);
}

bool PathTaken(const std::string& path) {
    struct stat info {};
    // lstat does not follow the last link, so a link whose target is gone still counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat infoA {};
    struct stat infoB {};
    return StatPath(a, infoA) && StatPath(b, infoB) && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat info {};
    if (!StatPath(path, info)) return std::nullopt;
    // Seconds and nanoseconds are joined into one count, for example 2 s and 5 ns give 2000000005.
    return FileStamp{info.st_size, std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

InUseMark::InUseMark(const std::string& path) {
    // Read-write is tried first; only a refusal for permission or a read-only file system leads to
    // the read-only open and a shared mark.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // A file this user may only read takes a shared mark: it still keeps out a run that may write.
    const bool readOnly = fd < 0 && (errno == EACCES || errno == EROFS);
    if (readOnly) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct flock lock {};
    // A write mark conflicts with every other mark on the byte, a read mark only with write marks,
    // so two read-only runs can both hold one.
    lock.l_type = readOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kInUseMarkOffset;
    lock.l_len = 1;
    // F_OFD_SETLK does not wait; a lock held by another process, or by another open of the file in
    // this one, makes it fail with EAGAIN or EACCES.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // Other failures of the lock call leave heldElsewhere_ false and the mark untaken, so
        // HardElsewhere cannot be read as "taken" on its own.
        heldElsewhere_ = errno == EAGAIN || errno == EACCES;
        ::close(fd);
        return;
    }
    // The descriptor is kept open for the whole life of the mark: closing it would release the
    // lock.
    handle_ = fd;
}

// Needs a taken mark; LOCK_NB makes it fail at once instead of waiting while another process holds
// an exclusive flock on the file.
bool InUseMark::Hold() { return handle_ >= 0 && ::flock(static_cast<int>(handle_), LOCK_SH | LOCK_NB) == 0; }

InUseMark::~InUseMark() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

FileReader::FileReader(const std::string& path) : path_(path) {
    // The constructor throws on a failed open, so every constructed reader holds a valid
    // descriptor for the destructor to close.
    handle_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_ < 0) throw std::runtime_error("Cannot open \"" + path + "\": " + ErrorText(errno));
}

FileReader::~FileReader() { ::close(static_cast<int>(handle_)); }

std::int64_t FileReader::Size() const {
    struct stat info {};
    if (::fstat(static_cast<int>(handle_), &info) != 0) {
        throw std::runtime_error("Cannot read \"" + path_ + "\": " + ErrorText(errno));
    }
    return info.st_size;
}

std::string FileReader::ReadAt(std::int64_t offset, std::size_t size) const {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        // pread reads at the given offset without moving the descriptor's own offset, so separate
        // ReadAt calls do not disturb one another.
        const ssize_t piece = ::pread(static_cast<int>(handle_), bytes.data() + got, size - got,
                                      static_cast<off_t>(offset) + static_cast<off_t>(got));
        // Zero means the file's end: the string is cut to what was read, so reading at or past the
        // end gives an empty result.
        if (piece == 0) break;
        if (piece < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Cannot read \"" + path_ + "\": " + ErrorText(errno));
        }
        got += static_cast<std::size_t>(piece);
    }
    bytes.resize(got);
    return bytes;
}

std::int64_t FileSize(const std::string& path) {
    struct stat info {};
    // A directory gives -1 like a missing path, so a size is only reported for things that are not
    // directories.
    if (!StatPath(path, info) || S_ISDIR(info.st_mode)) return -1;
    return info.st_size;
}

void CopyFile(const std::string& source, const std::string& destination, const CopyProgress& progress) {
    const auto failure = [&](int error) {
        return std::runtime_error("Cannot copy \"" + source + "\" to \"" + destination +
                                  "\": " + ErrorText(error));
    };
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo {};
    if (!in || ::fstat(in.Get(), &sourceInfo) != 0) throw failure(errno);
    // Opening a directory for reading succeeds, so it is refused here before the destination is
    // created or truncated.
    if (S_ISDIR(sourceInfo.st_mode)) throw failure(EISDIR);
    // Opening the source itself as the destination would truncate it before a byte is read.
    struct stat destinationInfo {};
    if (StatPath(destination, destinationInfo) && destinationInfo.st_dev == sourceInfo.st_dev &&
        destinationInfo.st_ino == sourceInfo.st_ino) {
        throw std::runtime_error("Cannot copy \"" + source + "\" onto itself (\"" + destination + "\")");
    }
    UniqueFd out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, sourceInfo.st_mode & 0777));
    if (!out) throw failure(errno);
    // A partial copy (a full disk, a stop) must not be mistaken for a whole one later.
    const auto removePartialCopy = [&] {
        // The destination is closed before unlink so that no descriptor keeps writing into the
        // removed file.
        out.Close();
        ::unlink(destination.c_str());
    };
    const std::int64_t total = sourceInfo.st_size;
    std::int64_t done = 0;
    int error = 0;
    try {
        // The callback hears 0 of total before anything moves, then the running sum after every
        // piece; an exception from it lands in the catch below.
        if (progress) progress(done, total);
        error = CopyContent(in.Get(), out.Get(), [&](std::size_t piece) {
            done += static_cast<std::int64_t>(piece);
            if (progress) progress(done, total);
        });
    } catch (...) {
        removePartialCopy();
        throw;
    }
    // A delayed write error may appear only at close, so its errno is kept when the copy itself
    // reported none.
    if (out.Close() != 0 && error == 0) error = errno;
    if (error != 0) {
        removePartialCopy();
        throw failure(error);
    }
}

std::string ReadFile(const std::string& path, std::size_t limit) {
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) throw std::runtime_error("Cannot open \"" + path + "\": " + ErrorText(errno));
    std::string bytes;
    // The buffer is no larger than the limit, so a small limit such as 100 bytes allocates 100 and
    // not a whole piece; a limit of 0 returns an empty string at once.
    std::vector<char> buffer(std::min(limit, kCopyPiece));
    while (bytes.size() < limit) {
        // Each read asks for no more than the bytes still allowed, so the result never exceeds the
        // limit.
        const ssize_t got = ::read(in.Get(), buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("Cannot read \"" + path + "\": " + ErrorText(errno));
        }
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

void ReplaceFile(const std::string& path, const std::string& bytes) {
    // A name of its own, made exclusively: a file that happens to lie beside is never written over.
    std::string temporary = path + ".XXXXXX";
    // mkostemp replaces the six X's with a unique suffix and creates the file exclusively, beside
    // the target so that the rename stays within one directory.
    UniqueFd out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out) throw std::runtime_error("Cannot write \"" + path + "\": " + ErrorText(errno));
    // mkostemp creates the file readable by its owner only; the mode is widened to 0644 before
    // writing so the renamed file is readable by others.
    int error = ::fchmod(out.Get(), 0644) == 0 ? WriteAll(out.Get(), bytes.data(), bytes.size()) : errno;
    if (out.Close() != 0 && error == 0) error = errno;
    // The rename runs only when every earlier step succeeded; on any failure the temporary file is
    // removed and the target stays as it was.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw std::runtime_error("Cannot write \"" + path + "\": " + ErrorText(error));
    }
}

void WriteAt(const std::string& path, std::int64_t offset, const std::string& bytes) {
    // Without O_CREAT or O_TRUNC the file must exist and keeps its bytes outside the written
    // range; writing past the end extends it.
    UniqueFd out(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    int error = out ? 0 : errno;
    // If open failed, out holds -1 and its Close returns 0, so the first errno is the one
    // reported.
    if (error == 0 && ::lseek(out.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) error = errno;
    if (error == 0) error = WriteAll(out.Get(), bytes.data(), bytes.size());
    if (out.Close() != 0 && error == 0) error = errno;
    if (error != 0) throw std::runtime_error("Cannot write \"" + path + "\": " + ErrorText(error));
}

std::vector<std::string> ListDirectory(const std::string& directory) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(directory.c_str()), ::closedir);
    if (!listing) return names;
    // Entries come in the order readdir gives them, not sorted.
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

bool LinkNoReplace(const std::string& existing, const std::string& newName) {
    // link never replaces an existing name, so EEXIST is the only failure reported as false rather
    // than thrown.
    if (::link(existing.c_str(), newName.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    throw std::runtime_error("Cannot link \"" + existing + "\" to \"" + newName + "\": " + ErrorText(errno));
}

void RenameOver(const std::string& source, const std::string& target) {
    if (::rename(source.c_str(), target.c_str()) != 0) {
        throw std::runtime_error("Cannot rename \"" + source + "\" to \"" + target +
                                 "\": " + ErrorText(errno));
    }
}

namespace {

// Opens the path with the flags and flushes it; `what` names it in the error.
void FlushToDisk(const std::string& path, int flags, const std::string& what) {
    UniqueFd opened(::open(path.c_str(), flags | O_CLOEXEC));
    // The errno reported is from open when the open failed, otherwise from fsync.
    if (!opened || ::fsync(opened.Get()) != 0) {
        throw std::runtime_error("Cannot flush " + what + " to the disk: " + ErrorText(errno));
    }
}

}  // namespace

void SyncFile(const std::string& path) { FlushToDisk(path, O_RDONLY, "\"" + path + "\""); }

void SyncDirectoryOf(const std::string& path) {
    // Flushes the directory holding the path, for example "/a/" for "/a/b", so a rename or a new
    // link into it reaches the disk.
    FlushToDisk(ParentOf(path), O_RDONLY | O_DIRECTORY, "the directory of \"" + path + "\"");
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool CreateDirectory(const std::string& path) {
    // EEXIST counts as success only when a directory is there; an existing file at the path gives
    // false.
    return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && DirectoryExists(path));
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    // The search starts at index 1 so that a leading separator does not make an empty first
    // prefix; for "/a/b/" the calls create "/a" and then "/a/b", and the loop ends at the trailing
    // separator.
    for (std::size_t end = path.find(kSeparator, 1);; end = path.find(kSeparator, end + 1)) {
        if (!CreateDirectory(path.substr(0, end))) return false;
        if (end == std::string::npos || end + 1 == path.size()) return true;
    }
}

std::string CurrentDirectory() {
    const std::unique_ptr<char, decltype(&std::free)> directory(::getcwd(nullptr, 0), &std::free);
    if (!directory) throw std::runtime_error("Cannot read the current directory: " + ErrorText(errno));
    return IncludeTrailingSeparator(directory.get());
}

std::string ProgramDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither terminates the text nor reports truncation, so a result that fills the
        // buffer is read again with twice the room, 4096 then 8192 and so on.
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) throw std::runtime_error("Cannot find the program's directory: " + ErrorText(errno));
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return ExtractFileDir(std::string(buffer.data(), static_cast<std::size_t>(length)));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExpandFileName(const std::string& path, const std::string& base) {
    if (path.empty()) return {};
    // An absolute path is only normalised; the base and the current directory are not consulted.
    if (path.front() == kSeparator) return NormalizeAbsolute(path);
    // The base is itself expanded, so a relative base is taken against the current directory; for
    // path "x/../y" and base "/srv" the result is "/srv/y".
    const std::string directory = base.empty() ? CurrentDirectory() : ExpandFileName(base);
    return NormalizeAbsolute(IncludeTrailingSeparator(directory) + path);
}

std::string ExtractFileDir(const std::string& path) {
    const std::size_t last = path.rfind(kSeparator);
    // The separator is kept in the result, so "/a/b" gives "/a/" and a bare "b" gives "".
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

std::string ExtractFileName(const std::string& path) {
    const std::size_t last = path.rfind(kSeparator);
    return last == std::string::npos ? path : path.substr(last + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = ExtractFileName(path);
    // Only the last dot of the name counts: "archive.tar.gz" gives ".gz", and a name such as
    // ".profile" gives the whole name.
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string IncludeTrailingSeparator(const std::string& path) {
    // An empty path means "here"; a separator would turn it into the root.
    if (path.empty() || path.back() == kSeparator) return path;
    return path + kSeparator;
}

std::optional<std::int64_t> FreeSpace(const std::string& path) {
    struct stat info {};
    // A path that does not exist yet is measured on the file system of its nearest existing
    // ancestor.
    const std::string existing = NearestExisting(path, info);
    struct statvfs volume {};
    if (existing.empty() || ::statvfs(existing.c_str(), &volume) != 0) return std::nullopt;
    // The blocks reserved for root are left out: the conversion must not count on them.
    return static_cast<std::int64_t>(volume.f_bavail) * static_cast<std::int64_t>(volume.f_frsize);
}

std::string VolumeName(const std::string& path) {
    struct stat info {};
    const std::string existing = NearestExisting(path, info);
    if (existing.empty()) return {};
    // Links are resolved first so the climb below walks real directories; a file is started from
    // its parent directory.
    std::string current = RealPath(S_ISDIR(info.st_mode) ? existing : ParentOf(existing));
    const auto mount = MountIdentity(current);
    if (current.empty() || !mount) return {};
    // Climbs while the parent still lies on the same mount; for a path under a separately mounted
    // /home this stops at "/home/" because "/" differs.
    while (current != kRoot) {
        std::string parent = ParentOf(current);
        if (MountIdentity(parent) != mount) break;
        current = std::move(parent);
    }
    return IncludeTrailingSeparator(current);
}

bool SameDrive(const std::string& a, const std::string& b) {
    struct stat infoA {};
    struct stat infoB {};
    // Compares device numbers of the nearest existing ancestors, so two bind mounts of one file
    // system count as the same drive.
    return !NearestExisting(a, infoA).empty() && !NearestExisting(b, infoB).empty() &&
           infoA.st_dev == infoB.st_dev;
}

bool WriteNewFile(const std::string& path, const std::string& bytes) {
    // O_EXCL makes creation fail with EEXIST when anything, a link included, is at the path, which
    // is reported as false.
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) {
        if (errno == EEXIST) return false;
        throw std::runtime_error("Cannot create " + path + ": " + ErrorText(errno));
    }
    int error = WriteAll(file.Get(), bytes.data(), bytes.size());
    if (file.Close() != 0 && error == 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        throw std::runtime_error("Cannot write to " + path + ": " + ErrorText(error));
    }
    return true;
}

bool DirectoryWritable(const std::string& directory) {
    // mkostemp gives the probe a unique name, so no file already in the directory is touched.
    std::string probe = IncludeTrailingSeparator(directory) + ".morvane-write-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

bool HardLinksAllowed(const std::string& directory) {
    std::string probe = IncludeTrailingSeparator(directory) + ".morvane-link-probe-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    // Failing to create the probe gives true, so a directory that cannot be written is not
    // reported as lacking hard links.
    if (fd < 0) return true;
    ::close(fd);
    const std::string second = probe + ".link";
    const bool linked = ::link(probe.c_str(), second.c_str()) == 0;
    // Both names are removed afterwards, leaving the directory as it was.
    if (linked) ::unlink(second.c_str());
    ::unlink(probe.c_str());
    return linked;
}

std::optional<OwnerAndMode> OwnerAndModeOf(const std::string& path) {
    struct stat info {};
    if (!StatPath(path, info)) return std::nullopt;
    // 07777 keeps the permission bits with set-user-id, set-group-id and sticky, and drops the
    // file-type bits.
    return OwnerAndMode{info.st_uid, info.st_gid, info.st_mode & 07777U};
}

void SetOwnerAndMode(const std::string& path, const OwnerAndMode& wanted) {
    // The owner first: a change of owner may clear the set-id bits of the mode.
    const bool owned = ::chown(path.c_str(), wanted.user, wanted.group) == 0;
    // errno is saved before chmod can overwrite it; the mode is applied even when the owner change
    // failed, and a mode error is reported first.
    const int ownerError = errno;
    if (::chmod(path.c_str(), wanted.mode) != 0) {
        throw std::runtime_error("Cannot set the mode of \"" + path + "\": " + ErrorText(errno));
    }
    if (!owned) {
        throw std::runtime_error("Cannot set the owner of \"" + path + "\": " + ErrorText(ownerError));
    }
}

std::string CreateTemporaryDirectory(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    std::string name =
        IncludeTrailingSeparator(base != nullptr && *base != '\0' ? base : "/tmp") + prefix + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("Cannot create a directory \"" + name + "\": " + ErrorText(errno));
    }
    return IncludeTrailingSeparator(name);
}

void DeleteTree(const std::string& directory) {
    std::error_code ignored;
    // The error_code overload reports instead of throwing, and the error is dropped, so a missing
    // directory or a failed removal is silent.
    std::filesystem::remove_all(directory, ignored);
}

void CreateSymbolicLink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("Cannot create the link \"" + link + "\": " + ErrorText(errno));
    }
}

}  // namespace kx::fs
