/*
 * Tests the path, file and volume helpers of the file-system layer against a real disk, using
 * temporary directories and, where mounting is allowed, small tmpfs or bind mounts made for a
 * single test. The path tests are table driven and check pure text results. The file tests write
 * content, act on it, then read it back and check both the result and that nothing extra was left
 * behind, including after errors, a full disk and an aborted copy. The volume tests compare free
 * space, mount points and whether two paths share a file system. Any test that needs a mount skips
 * itself when the mount is refused.
 */
#include "platform/kxFileSystem.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/kxTestSupport.h"

namespace {

using namespace kx::fs;
using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

// A file system mounted on a fresh directory for one test, unmounted at its end (tests run as root).
class ScratchMount {
public:
    // A failed mount leaves mounted_ false and the directory as a plain empty directory, so
    // callers check Mounted before relying on the mount.
    ScratchMount(const char* source, const char* type, unsigned long flags, const char* options) {
        mounted_ = ::mount(source, dir_.Path().c_str(), type, flags, options) == 0;
    }
    ~ScratchMount() {
        // MNT_DETACH detaches even while files on the mount are busy; this runs before dir_ is
        // destroyed, so the directory is removed only once it is no longer a mount point.
        if (mounted_) ::umount2(dir_.Path().c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Path() const { return dir_.Path(); }

private:
    // Members are built before the constructor body runs, so this directory exists when mount is
    // called.
    TempDir dir_;
    bool mounted_ = false;
};

// Placed at the top of a test; without a mount, the test is reported as skipped and its remaining
// statements do not run.
#define SKIP_UNLESS_MOUNTED(mount) \
    if (!(mount).Mounted()) GTEST_SKIP() << "cannot mount a scratch file system here"

TEST(FileSystemPaths, ExpandFileNameResolvesDotsTextually) {
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    // Dots are resolved by text alone: '..' at the root stays at '/', a trailing slash is kept,
    // and an empty path stays empty even with a base. For example, 'a/../../..' against '/data'
    // goes '/data/a', '/data', '/', and then stays at '/'.
    const Case cases[] = {
        {"/a/b/../c", "", "/a/c"},
        {"/a/./b//c", "", "/a/b/c"},
        {"/a/b/..", "", "/a"},
        {"/../a", "", "/a"},
        {"/", "", "/"},
        {"x.gdb", "/data/db", "/data/db/x.gdb"},
        {"x.gdb", "/data/db/", "/data/db/x.gdb"},
        {"../x.gdb", "/data/db/", "/data/x.gdb"},
        {"a/../../..", "/data", "/"},
        {"sub/", "/data", "/data/sub/"},
        {"", "/data", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " against " + c.base);
        EXPECT_EQ(ExpandFileName(c.path, c.base), c.expected);
    }
}

TEST(FileSystemPaths, RelativePathsAndBasesStartAtTheCurrentDirectory) {
    const std::string current = CurrentDirectory();
    // The current directory comes with a trailing slash, which is why a relative name can be
    // appended to it directly.
    ASSERT_EQ(current.back(), '/');
    EXPECT_TRUE(DirectoryExists(current));
    EXPECT_EQ(ExpandFileName("x.gdb"), current + "x.gdb");
    // A relative base is itself taken from the current directory before the path is joined to it.
    EXPECT_EQ(ExpandFileName("x.gdb", "sub"), current + "sub/x.gdb");
}

TEST(FileSystemPaths, PartsOfAPath) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // The directory part keeps its trailing slash, and the extension comes only from the last dot
    // of the name part, so a dot in a directory name yields no extension.
    const Case cases[] = {
        {"/data/db/x.gdb", "/data/db/", "x.gdb", ".gdb"},
        {"/data/db.old/x", "/data/db.old/", "x", ""},
        {"x.gdb.bak", "", "x.gdb.bak", ".bak"},
        {"/data/", "/data/", "", ""},
        {"/x", "/", "x", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFileDir(c.path), c.directory);
        EXPECT_EQ(ExtractFileName(c.path), c.name);
        EXPECT_EQ(ExtractFileExt(c.path), c.extension);
    }
}

TEST(FileSystemPaths, IncludeTrailingSeparatorKeepsAnEmptyPathRelative) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a", "/a/"}, {"/a/", "/a/"}, {"/", "/"}, {"a", "a/"}, {"", ""}};
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(IncludeTrailingSeparator(path), expected);
    }
    EXPECT_EQ(Separator(), '/');
}

TEST(FileSystemFiles, ExistenceAndSize) {
    TempDir dir;
    WriteFile(dir.File("five"), "12345");
    EXPECT_TRUE(FileExists(dir.File("five")));
    EXPECT_FALSE(DirectoryExists(dir.File("five")));
    EXPECT_EQ(FileSize(dir.File("five")), 5);

    // A directory is not a file, and its size is reported as -1, the same as for a missing file.
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_EQ(FileSize(dir.Path()), -1);

    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_FALSE(DirectoryExists(dir.File("missing")));
    EXPECT_EQ(FileSize(dir.File("missing")), -1);
}

TEST(FileSystemFiles, CopyFileReplacesTheDestinationWithTheWholeSource) {
    TempDir dir;
    std::string content;
    // Numbered lines make a reordered or repeated chunk show up in the comparison, which uniform
    // filler would hide.
    for (int i = 0; content.size() < 3 * 1024 * 1024; ++i) content += std::to_string(i) + '\n';
    WriteFile(dir.File("source"), content);
    // The target starts larger than the source, so a copy that overwrote without truncating would
    // leave trailing 'x' bytes.
    WriteFile(dir.File("target"), std::string(4 * 1024 * 1024, 'x'));

    CopyFile(dir.File("source"), dir.File("target"));

    EXPECT_EQ(ReadFile(dir.File("target")), content);
    EXPECT_EQ(ReadFile(dir.File("source")), content);
}

TEST(FileSystemFiles, CopyFileErrorsNameTheFileAndLeaveTheSourceAlone) {
    TempDir dir;
    WriteFile(dir.File("source"), "data");
    struct Case {
        const char* description;
        std::string source;
        std::string destination;
    };
    // Every case must fail with a message naming both paths, leave the source intact and create no
    // 'copy'. The last case reaches the source through './', so the two paths differ as text but
    // name one file.
    const Case cases[] = {
        {"missing source", dir.File("missing"), dir.File("copy")},
        {"missing destination directory", dir.File("source"), dir.File("no/such/copy")},
        {"source is a directory", dir.Path(), dir.File("copy")},
        {"destination is the source", dir.File("source"), dir.Path() + "./source"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string message =
            kxtest::MessageOfThrown<std::runtime_error>([&] { CopyFile(c.source, c.destination); });
        EXPECT_NE(message.find(c.source), std::string::npos) << message;
        EXPECT_NE(message.find(c.destination), std::string::npos) << message;
        EXPECT_EQ(ReadFile(dir.File("source")), "data");
        EXPECT_FALSE(FileExists(dir.File("copy")));
    }
}

TEST(FileSystemFiles, CopyFileOntoAFullDiskLeavesNoPartialCopy) {
    // A 1 MiB tmpfs against a 3 MiB source makes the copy run out of space partway through.
    ScratchMount disk("tmpfs", "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(disk);
    TempDir dir;
    WriteFile(dir.File("big"), std::string(3 * 1024 * 1024, 'b'));
    const std::string target = disk.Path() + "copy";

    EXPECT_THROW(CopyFile(dir.File("big"), target), std::runtime_error);
    EXPECT_FALSE(FileExists(target));
}

TEST(FileSystemFiles, CopyFileEndedByItsProgressLeavesNoPartialCopy) {
    TempDir dir;
    WriteFile(dir.File("big"), std::string(3 * 1024 * 1024, 'b'));
    std::vector<std::int64_t> seen;
    const auto stopAfterAPiece = [&](std::int64_t done, std::int64_t total) {
        EXPECT_EQ(total, 3 * 1024 * 1024);
        seen.push_back(done);
        // The first call reports 0 bytes done and the second throws, so exactly two calls happen,
        // and the handler's exception must pass out of CopyFile unchanged.
        if (done > 0) throw std::logic_error("stop");
    };
    EXPECT_THROW(CopyFile(dir.File("big"), dir.File("copy"), stopAfterAPiece), std::logic_error);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_FALSE(FileExists(dir.File("copy")));
}

TEST(FileSystemFiles, ReplaceFileSwapsTheWholeContentAndLeavesFilesBesideAlone) {
    TempDir dir;
    WriteFile(dir.File("settings.ini"), "old and longer");
    // A neighbour named like the target plus '.tmp' must keep its content, and the directory must
    // still hold just two entries afterwards.
    WriteFile(dir.File("settings.ini.tmp"), "someone else's");
    kx::fs::ReplaceFile(dir.File("settings.ini"), "new");
    EXPECT_EQ(ReadFile(dir.File("settings.ini")), "new");
    EXPECT_EQ(ReadFile(dir.File("settings.ini.tmp")), "someone else's");
    EXPECT_EQ(ListDirectory(dir.Path()).size(), 2u);
    EXPECT_THROW(kx::fs::ReplaceFile(dir.File("no/such/settings.ini"), "new"), std::runtime_error);
}

TEST(FileSystemFiles, WriteAtChangesOnlyTheBytesFromTheOffset) {
    TempDir dir;
    WriteFile(dir.File("page"), "0123456789");
    WriteAt(dir.File("page"), 4, "ab");
    EXPECT_EQ(ReadFile(dir.File("page")), "0123ab6789");
    // The file-system layer's own ReadFile with a count returns only the first 3 bytes here.
    EXPECT_EQ(kx::fs::ReadFile(dir.File("page"), 3), "012");
    EXPECT_THROW(WriteAt(dir.File("missing"), 0, "ab"), std::runtime_error);
}

TEST(FileSystemFiles, LinkNoReplaceGivesASecondNameAndNeverReplaces) {
    TempDir dir;
    WriteFile(dir.File("a"), "A");
    WriteFile(dir.File("b"), "B");
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));

    // Linking fails when the name is taken, even by a symlink to nothing, and the dangling link's
    // target must not get created through it.
    EXPECT_FALSE(LinkNoReplace(dir.File("a"), dir.File("b")));
    EXPECT_FALSE(LinkNoReplace(dir.File("a"), dir.File("dangling")));
    EXPECT_EQ(ReadFile(dir.File("b")), "B");
    EXPECT_FALSE(FileExists(dir.File("nowhere")));

    EXPECT_TRUE(LinkNoReplace(dir.File("a"), dir.File("c")));
    EXPECT_TRUE(SameFile(dir.File("a"), dir.File("c")));
    // A missing source is an error that throws, unlike a taken destination, which only returns
    // false.
    EXPECT_THROW(LinkNoReplace(dir.File("missing"), dir.File("d")), std::runtime_error);
}

TEST(FileSystemFiles, RenameOverReplacesInOneStep) {
    TempDir dir;
    WriteFile(dir.File("new"), "N");
    WriteFile(dir.File("old"), "O");
    RenameOver(dir.File("new"), dir.File("old"));
    EXPECT_EQ(ReadFile(dir.File("old")), "N");
    EXPECT_FALSE(FileExists(dir.File("new")));
    const std::string message =
        kxtest::MessageOfThrown<std::runtime_error>([&] { RenameOver(dir.File("new"), dir.File("old")); });
    // The message carries the system's reason for the failed rename.
    EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    EXPECT_NO_THROW(SyncDirectoryOf(dir.File("old")));
    EXPECT_NO_THROW(SyncFile(dir.File("old")));
    // Syncing a file that no longer exists throws, while its directory can still be synced.
    EXPECT_THROW(SyncFile(dir.File("new")), std::runtime_error);
}

TEST(FileSystemFiles, WhatIsAtAPathAndWhetherTwoPathsAreOneFile) {
    TempDir dir;
    WriteFile(dir.File("a"), "A");
    WriteFile(dir.File("twin"), "A");
    std::filesystem::create_hard_link(dir.File("a"), dir.File("hard"));
    std::filesystem::create_symlink(dir.File("a"), dir.File("soft"));
    std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));

    EXPECT_TRUE(SameFile(dir.File("a"), dir.File("hard")));
    // A symlink is followed and counts as the same file, whereas a separate file with equal
    // content does not.
    EXPECT_TRUE(SameFile(dir.File("a"), dir.File("soft")));
    EXPECT_TRUE(SameFile(dir.File("a"), dir.Path() + "./a"));
    EXPECT_FALSE(SameFile(dir.File("a"), dir.File("twin")));
    EXPECT_FALSE(SameFile(dir.File("a"), dir.File("nowhere")));

    // PathTaken sees the dangling link itself, while FileExists follows it and finds nothing.
    EXPECT_TRUE(PathTaken(dir.File("dangling")));
    EXPECT_FALSE(FileExists(dir.File("dangling")));
    EXPECT_TRUE(PathTaken(dir.Path()));
    EXPECT_FALSE(PathTaken(dir.File("nowhere")));
}

TEST(FileSystemFiles, AStampChangesWithTheSizeAndTheModification) {
    TempDir dir;
    WriteFile(dir.File("a"), "A");
    const auto before = StampOf(dir.File("a"));
    ASSERT_TRUE(before);
    EXPECT_EQ(StampOf(dir.File("a")), before);

    // Moving the modification time one second ahead, with the size unchanged, must still change
    // the stamp.
    std::filesystem::last_write_time(
        dir.File("a"), std::filesystem::last_write_time(dir.File("a")) + std::chrono::seconds(1));
    EXPECT_NE(StampOf(dir.File("a")), before);
    WriteFile(dir.File("a"), "AB");
    EXPECT_EQ(StampOf(dir.File("a"))->size, 2);
    EXPECT_FALSE(StampOf(dir.File("missing")));
}

TEST(FileSystemFiles, AFileInUseIsHeldElsewhereUntilItsMarkIsReleased) {
    TempDir dir;
    WriteFile(dir.File("a"), "A");
    std::filesystem::create_hard_link(dir.File("a"), dir.File("hard"));
    {
        InUseMark first(dir.File("a"));
        EXPECT_FALSE(first.HeldElsewhere());
        // A second mark through a hard link sees the first one, so a mark belongs to the file and
        // not to its name.
        EXPECT_TRUE(InUseMark(dir.File("hard")).HeldElsewhere());
        // Opening and closing the file elsewhere in this process, as an engine does, keeps the mark.
        WriteFile(dir.File("b"), ReadFile(dir.File("a")));
        EXPECT_TRUE(InUseMark(dir.File("a")).HeldElsewhere());
    }
    // Once the first mark is destroyed, a new mark is free again; a missing file is never held,
    // and marking leaves the content unchanged.
    EXPECT_FALSE(InUseMark(dir.File("a")).HeldElsewhere());
    EXPECT_FALSE(InUseMark(dir.File("missing")).HeldElsewhere());
    EXPECT_EQ(ReadFile(dir.File("a")), "A");
}

TEST(FileSystemFiles, DeleteFileReportsWhetherAFileWentAway) {
    TempDir dir;
    WriteFile(dir.File("a"), "A");
    EXPECT_TRUE(DeleteFile(dir.File("a")));
    EXPECT_FALSE(FileExists(dir.File("a")));
    EXPECT_FALSE(DeleteFile(dir.File("a")));
    // A directory is not removed by DeleteFile and gives false.
    EXPECT_FALSE(DeleteFile(dir.Path()));
}

TEST(FileSystemFiles, CreatingDirectories) {
    TempDir dir;
    WriteFile(dir.File("file"), "");

    EXPECT_TRUE(CreateDirectory(dir.File("one")));
    // Creating an existing directory again succeeds, while a missing parent or an existing file
    // with that name makes it fail.
    EXPECT_TRUE(CreateDirectory(dir.File("one")));
    EXPECT_FALSE(CreateDirectory(dir.File("two/three")));
    EXPECT_FALSE(CreateDirectory(dir.File("file")));

    // Trailing slashes, doubled slashes and paths that already exist must all succeed with
    // CreateDirectories.
    const std::string cases[] = {dir.File("a/b/c"), dir.File("d/e/"), dir.File("a/b/c"), dir.File("f//g")};
    for (const auto& path : cases) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(CreateDirectories(path));
        EXPECT_TRUE(DirectoryExists(path));
    }
    // A regular file in the middle of the chain blocks creation.
    EXPECT_FALSE(CreateDirectories(dir.File("file/sub")));
}

TEST(FileSystemFiles, ProgramDirectoryHoldsTheRunningProgram) {
    const std::string directory = ProgramDirectory();
    ASSERT_EQ(directory.back(), '/');
    // The test binary itself must be found in the returned directory.
    EXPECT_TRUE(FileExists(directory + "morvane_tests"));
}

TEST(FileSystemVolumes, FreeSpaceIsThatOfTheNearestExistingAncestor) {
    ScratchMount disk("tmpfs", "tmpfs", 0, "size=2m");
    SKIP_UNLESS_MOUNTED(disk);
    // A fresh 2 MiB tmpfs reports all of its size as free.
    const auto empty = FreeSpace(disk.Path());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, 2 * 1024 * 1024);
    // Under directories that do not exist, free space is taken from the nearest existing ancestor,
    // here the mount itself.
    EXPECT_EQ(FreeSpace(disk.Path() + "no/such/dir/x.gdb"), empty);

    WriteFile(disk.Path() + "used", std::string(1024 * 1024, 'u'));
    const auto afterWrite = FreeSpace(disk.Path() + "used");
    ASSERT_TRUE(afterWrite.has_value());
    // Free space only has to drop by at least the 1 MiB written, not by exactly that amount.
    EXPECT_LE(*afterWrite, *empty - 1024 * 1024);
}

TEST(FileSystemVolumes, VolumeNameIsTheMountPoint) {
    ScratchMount disk("tmpfs", "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(disk);
    ASSERT_TRUE(CreateDirectory(disk.Path() + "sub"));

    EXPECT_EQ(VolumeName(disk.Path()), disk.Path());
    EXPECT_EQ(VolumeName(disk.Path() + "sub/x.gdb"), disk.Path());
    EXPECT_EQ(VolumeName(disk.Path() + "no/such/x.gdb"), disk.Path());
    // '..' is resolved before the lookup, so this path leaves the mount and must land on the same
    // volume as the temporary directory.
    EXPECT_EQ(VolumeName(disk.Path() + "sub/../../outside"),
              VolumeName(std::filesystem::temp_directory_path()));
    EXPECT_EQ(VolumeName("/"), "/");
}

TEST(FileSystemVolumes, ABindMountIsAVolumeOfItsOwn) {
    TempDir dir;
    ASSERT_TRUE(CreateDirectory(dir.File("real")));
    const std::string real = dir.File("real/");
    // Binds a directory onto the scratch path; type and options are null because MS_BIND does not
    // use them.
    ScratchMount bound(real.c_str(), nullptr, MS_BIND, nullptr);
    SKIP_UNLESS_MOUNTED(bound);

    EXPECT_EQ(VolumeName(bound.Path() + "x.gdb"), bound.Path());
    // Although the bound path counts as a volume of its own, it is still on the same file system
    // as the directory behind it.
    EXPECT_TRUE(SameDrive(bound.Path() + "x.gdb", real + "x.gdb"));
}

TEST(FileSystemVolumes, SameDriveComparesTheFileSystems) {
    ScratchMount disk("tmpfs", "tmpfs", 0, "size=1m");
    SKIP_UNLESS_MOUNTED(disk);
    TempDir dir;
    // A missing directory on the mount still belongs to that mount's drive.
    EXPECT_TRUE(SameDrive(disk.Path() + "a.gdb", disk.Path() + "missing/b.gbk"));
    EXPECT_TRUE(SameDrive(dir.File("a.gdb"), dir.File("b.gbk")));
    EXPECT_FALSE(SameDrive(disk.Path() + "a.gdb", dir.File("b.gbk")));
}

TEST(FileSystemVolumes, DirectoryWritableTriesAFile) {
    TempDir dir;
    EXPECT_TRUE(DirectoryWritable(dir.Path()));
    // The same directory without its trailing slash must work too.
    EXPECT_TRUE(DirectoryWritable(dir.Path().substr(0, dir.Path().size() - 1)));
    // Whatever file was written to probe writability must be gone afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    EXPECT_FALSE(DirectoryWritable(dir.File("missing")));

    ScratchMount readOnly("tmpfs", "tmpfs", MS_RDONLY, "size=1m");
    SKIP_UNLESS_MOUNTED(readOnly);
    // A read-only mount refuses writes even to root, so the directory is not writable.
    EXPECT_FALSE(DirectoryWritable(readOnly.Path()));
}

}  // namespace
