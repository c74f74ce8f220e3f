/*
 * Tests the file-system helper's path handling against scoped program and temporary directories.
 * It covers server kits under FB and the choice of their client library, work-file names beside a
 * database, free numbered names and hard links that never overwrite, and sizes, deletion and
 * whole-content copies. It also covers server files written into the program directory and a kit,
 * missing-directory creation and free-space shortage. Cases that need a small tmpfs skip where it
 * cannot be mounted. Errors are compared as exact localized messages.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxFileSystem.h"
#include "support/kxProgramDirectory.h"
#include "support/kxTestSupport.h"
#include "support/kxTmpfsMount.h"

namespace {

using Helper = TkxFileSystemHelper;
using Names = std::vector<std::string>;

// Parent directories are created before writing, so one call can place a file at any depth, such
// as under a kit's lib subdirectory.
void Touch(const std::string& path, const std::string& content = "x") {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kxtest::WriteFile(path, content);
}

// Rebuilds the helper's access error: localized text, a colon, CR LF, two spaces and the directory
// in double quotes. An empty directory still gets the quotes.
std::string DirectoryAccessError(const std::string& directory) {
    return GetLocalizedString(lsDirectoryAccessError) + ":\r\n  \"" + directory + "\"";
}

// ---- kits ----

TEST(KitDirectoryTest, KitsLieUnderFBBesideTheProgram) {
    kxtest::ScopedProgramDirectory program;
    const std::string before = kx::fs::CurrentDirectory();
    // A kit's directory ends in a slash, so file names can be appended directly; skUnknown and an
    // out-of-range kind give an empty string.
    EXPECT_EQ(Helper::GetServerDirectory(skFirebird30), program.File("FB/fb30/"));
    EXPECT_EQ(Helper::GetServerDirectory(skInterbaseYaffil), program.File("FB/ya/"));
    EXPECT_EQ(Helper::GetServerDirectory(skUnknown), "");
    EXPECT_EQ(Helper::GetServerDirectory(static_cast<TkxServerKind>(7)), "");
    // Resolving kit directories must leave the process's current directory unchanged.
    EXPECT_EQ(kx::fs::CurrentDirectory(), before);
}

TEST(KitDirectoryTest, ProgramDirectoryDefaultsToTheExecutables) {
    // An empty program directory resets to what kx::fs::ProgramDirectory reports.
    Helper::SetProgramDirectory("");
    EXPECT_EQ(Helper::GetProgramDirectory(), kx::fs::ProgramDirectory());
}

struct ClientLibraryCase {
    std::string label;
    Names files;  // relative to the kit directory
    std::string expected;
};

class ClientLibraryTest : public testing::TestWithParam<ClientLibraryCase> {};

TEST_P(ClientLibraryTest, FirstPresentInOrderOfPreference) {
    kxtest::ScopedProgramDirectory program;
    const std::string kit = Helper::GetServerDirectory(skFirebird25);
    std::filesystem::create_directories(kit);
    // The name comes back relative to the kit, and the path is the kit plus that name, so with no
    // library the path is the bare kit directory. Per the cases below, the embedded library beats
    // the client and the client beats gds. A kit-root name beats one under lib, so.2 beats
    // so.3.0.11, and suffixes like .bak or .sox are not versions.
    for (const auto& file : GetParam().files) Touch(kit + file);
    EXPECT_EQ(Helper::GetClientLibraryName(kit), GetParam().expected);
    EXPECT_EQ(Helper::GetClientLibraryPath(skFirebird25), kit + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Kits, ClientLibraryTest,
    testing::Values(
        ClientLibraryCase{"None", {}, ""}, ClientLibraryCase{"Client", {"libfbclient.so"}, "libfbclient.so"},
        ClientLibraryCase{"EmbeddedFirst", {"libgds.so", "libfbclient.so", "libfbembed.so"}, "libfbembed.so"},
        ClientLibraryCase{"ClientBeforeGds", {"libgds.so", "libfbclient.so"}, "libfbclient.so"},
        ClientLibraryCase{"InLib", {"lib/libfbclient.so.2"}, "lib/libfbclient.so.2"},
        ClientLibraryCase{
            "ShortestVersion", {"lib/libfbclient.so.3.0.11", "lib/libfbclient.so.2"}, "lib/libfbclient.so.2"},
        ClientLibraryCase{"RootBeforeLib", {"lib/libfbclient.so", "libfbclient.so.2"}, "libfbclient.so.2"},
        ClientLibraryCase{"NotAVersion", {"libfbclient.so.bak", "libfbclient.sox"}, ""},
        ClientLibraryCase{"OnlyGds", {"libgds.so.0"}, "libgds.so.0"}),
    [](const auto& info) { return info.param.label; });

TEST(ClientLibraryTest, UnknownKindHasNoLibraryPath) {
    EXPECT_EQ(Helper::GetClientLibraryPath(skUnknown), "");
    EXPECT_EQ(Helper::GetServerClientLibraryPath(skUnknown), "");
}

// The server's client path ignores the embedded library that GetClientLibraryPath prefers. With no
// client present, it is the bare kit directory.
TEST(ClientLibraryTest, TheServersClientIsAlwaysTheClientLibrary) {
    kxtest::ScopedProgramDirectory program;
    const std::string kit = Helper::GetServerDirectory(skFirebird25);
    Touch(kit + "libfbembed.so");
    EXPECT_EQ(Helper::GetServerClientLibraryPath(skFirebird25), kit) << "absent: the bare kit directory";
    Touch(kit + "lib/libfbclient.so.2");
    EXPECT_EQ(Helper::GetServerClientLibraryPath(skFirebird25), kit + "lib/libfbclient.so.2");
    EXPECT_EQ(Helper::GetClientLibraryPath(skFirebird25), kit + "libfbembed.so");
}

// ---- work files ----

TEST(WorkFileTest, NamesBesideTheDatabase) {
    struct Case {
        std::string source, copy, backup;
    };
    const std::string cwd = kx::fs::CurrentDirectory();
    // Work names drop the last extension of the file name, add _CONVERT_COPY.gdb or
    // _CONVERT_BACKUP.gbk, and stay beside the source: main.gdb.bak gives
    // main.gdb_CONVERT_COPY.gdb. A dot in a directory name is no extension, ".." is resolved, and
    // a bare name lands in the current directory.
    const Case cases[] = {
        {"/base/main.gdb", "/base/main_CONVERT_COPY.gdb", "/base/main_CONVERT_BACKUP.gbk"},
        {"/base/main", "/base/main_CONVERT_COPY.gdb", "/base/main_CONVERT_BACKUP.gbk"},
        {"/base/main.gdb.bak", "/base/main.gdb_CONVERT_COPY.gdb", "/base/main.gdb_CONVERT_BACKUP.gbk"},
        {"/base.d/main", "/base.d/main_CONVERT_COPY.gdb", "/base.d/main_CONVERT_BACKUP.gbk"},
        {"/base/sub/../main.fdb", "/base/main_CONVERT_COPY.gdb", "/base/main_CONVERT_BACKUP.gbk"},
        {"main.gbk", cwd + "main_CONVERT_COPY.gdb", cwd + "main_CONVERT_BACKUP.gbk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(Helper::GetCopyFileName(c.source), c.copy);
        EXPECT_EQ(Helper::GetBackupFileName(c.source), c.backup);
    }
    EXPECT_EQ(Helper::AddFileExtension("/base/main.gdb", "bak"), "/base/main.gdb.bak");
}

TEST(WorkFileTest, BackupIsAnExtensionHoldingGbkInLowerCase) {
    // Only the file's own extension is checked, and only for lower-case "gbk" anywhere inside it:
    // .gbk2 and .old_gbk count, while .GBK and a directory named a.gbk do not.
    const std::pair<std::string, bool> cases[] = {
        {"x.gbk", true},  {"x.gbk2", true}, {"x.old_gbk", true}, {"/d/x.GBK", false},
        {"x.fbk", false}, {"x", false},     {"/a.gbk/x", false}, {"/a/x.gdb", false},
    };
    for (const auto& [name, backup] : cases) EXPECT_EQ(Helper::IsBackup(name), backup) << name;
}

// ---- free names and renames ----

class FreeNameTest : public testing::Test {
protected:
    kxtest::TempDir dir_;
};

TEST_F(FreeNameTest, FirstFreeNumberBeforeTheExtension) {
    struct Case {
        Names present;
        std::string name, expected;
    };
    // The number goes before the last extension, starts at 1 and takes the first free one even
    // when the bare name is free: main.gdb.bak with main.gdb_2.bak present gives main.gdb_1.bak. A
    // name without an extension gets the suffix at its end.
    const Case cases[] = {
        {{}, "main.gdb.bak", "main.gdb_1.bak"},
        {{"main.gdb.bak", "main.gdb_1.bak"}, "main.gdb.bak", "main.gdb_2.bak"},
        {{"main.gdb_2.bak"}, "main.gdb.bak", "main.gdb_1.bak"},
        {{}, "main", "main_1"},
        {{"main_1/"}, "main", "main_2"},  // a directory takes the name too
    };
    for (const auto& c : cases) {
        kxtest::TempDir dir;
        SCOPED_TRACE(c.name + " with " + std::to_string(c.present.size()) + " taken");
        for (const auto& name : c.present) {
            // A trailing slash in the table marks a directory to create instead of a file.
            name.ends_with('/') ? void(std::filesystem::create_directory(dir.File(name)))
                                : Touch(dir.File(name));
        }
        EXPECT_EQ(Helper::GetFreeFileName(dir.Path(), c.name), dir.File(c.expected));
    }
}

TEST_F(FreeNameTest, AllHundredTakenGivesTheNameUnchanged) {
    // Numbers run from 1 to 100. When all of them are taken, the unnumbered name comes back
    // unchanged.
    for (int n = 1; n <= 100; ++n) Touch(dir_.File("a_" + std::to_string(n) + ".bak"));
    EXPECT_EQ(Helper::GetFreeFileName(dir_.Path(), "a.bak"), dir_.File("a.bak"));
}

TEST_F(FreeNameTest, LinkNeverOverwrites) {
    struct Case {
        Names present;  // besides the source "a.gdb"
        std::string expected;
    };
    // Unlike GetFreeFileName, the link tries the requested name itself first and moves to numbered
    // names only when it is taken. Existing files keep their content, and the result is a second
    // name of the source.
    const Case cases[] = {
        {{}, "a.gdb.bak"},
        {{"a.gdb.bak"}, "a.gdb_1.bak"},
        {{"a.gdb.bak", "a.gdb_1.bak"}, "a.gdb_2.bak"},
    };
    for (const auto& c : cases) {
        kxtest::TempDir dir;
        SCOPED_TRACE(c.expected);
        Touch(dir.File("a.gdb"), "source");
        for (const auto& name : c.present) Touch(dir.File(name), "kept " + name);
        EXPECT_EQ(Helper::LinkToFreeName(dir.File("a.gdb"), dir.File("a.gdb.bak")), dir.File(c.expected));
        EXPECT_TRUE(kx::fs::SameFile(dir.File("a.gdb"), dir.File(c.expected)));
        for (const auto& name : c.present) EXPECT_EQ(kxtest::ReadFile(dir.File(name)), "kept " + name);
    }
}

TEST_F(FreeNameTest, LinkOfAMissingSourceNamesIt) {
    const std::string source = dir_.File("missing.gdb");
    const std::string message = kxtest::MessageOfThrown<std::runtime_error>(
        [&] { Helper::LinkToFreeName(source, dir_.File("b.gdb")); });
    // A missing source raises the localized does-not-exist message naming the source, not the
    // target.
    EXPECT_EQ(message, kx::Format(GetLocalizedString(lsFileDoesntExists), {source}));
}

TEST_F(FreeNameTest, LinkFailsWhenEveryNameIsTakenAndLosesNothing) {
    Touch(dir_.File("a.gdb"), "source");
    Touch(dir_.File("a.gdb.bak"), "old");
    for (int n = 1; n <= 100; ++n) Touch(dir_.File("a.gdb_" + std::to_string(n) + ".bak"), "old");
    // With the name and all hundred numbered names taken, the link throws, and neither the source
    // nor the old kept file changes.
    EXPECT_THROW(Helper::LinkToFreeName(dir_.File("a.gdb"), dir_.File("a.gdb.bak")), std::runtime_error);
    EXPECT_EQ(kxtest::ReadFile(dir_.File("a.gdb")), "source");
    EXPECT_EQ(kxtest::ReadFile(dir_.File("a.gdb.bak")), "old");
}

// ---- sizes, deletion, copies ----

TEST_F(FreeNameTest, SizeAndDeletion) {
    // -1 marks a missing file, distinct from 0 for an existing empty one.
    EXPECT_EQ(Helper::GetFileSize64(dir_.File("none")), -1);
    Touch(dir_.File("empty"), "");
    Touch(dir_.File("five"), "12345");
    EXPECT_EQ(Helper::GetFileSize64(dir_.File("empty")), 0);
    EXPECT_EQ(Helper::GetFileSize64(dir_.File("five")), 5);

    // DeleteIfExists reports whether it removed something, so an empty path and a missing file
    // both give false.
    EXPECT_FALSE(Helper::DeleteIfExists(""));
    EXPECT_FALSE(Helper::DeleteIfExists(dir_.File("none")));
    EXPECT_TRUE(Helper::DeleteIfExists(dir_.File("five")));
    EXPECT_FALSE(kx::fs::FileExists(dir_.File("five")));
}

TEST_F(FreeNameTest, CopyReplacesTheWholeContent) {
    std::string content(5000, '\0');
    // Since 7 is odd, i * 7 cycles through all 256 byte values, zeros included, so a copy that
    // stopped at a NUL or translated bytes would differ. Copying over the 9000-byte file checks
    // that the target is truncated, not just overwritten from its start.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    Touch(dir_.File("source"), content);
    Touch(dir_.File("longer"), std::string(9000, 'z'));
    Helper::CopyFileContents(dir_.File("source"), dir_.File("new"));
    Helper::CopyFileContents(dir_.File("source"), dir_.File("longer"));
    EXPECT_EQ(kxtest::ReadFile(dir_.File("new")), content);
    EXPECT_EQ(kxtest::ReadFile(dir_.File("longer")), content);

    // A missing source is not an error and creates no target.
    Helper::CopyFileContents(dir_.File("none"), dir_.File("target"));
    EXPECT_FALSE(kx::fs::FileExists(dir_.File("target")));
}

// ---- libraries and firebird.conf in the program directory ----

class ProgramFilesTest : public testing::Test {
protected:
    // Puts both UDF libraries, each holding its own name as content, into the kit directory of the
    // given kind.
    void MakeKitLibraries(TkxServerKind kind) {
        Touch(Helper::GetServerDirectory(kind) + "tovax.so", "tovax");
        Touch(Helper::GetServerDirectory(kind) + "ib_udf.so", "ib_udf");
    }
    kxtest::ScopedProgramDirectory program_;
};

// Only the Interbase kit's libraries are copied into the program directory. For skUnknown and
// every Firebird kind, nothing appears even when the kit holds the files.
TEST_F(ProgramFilesTest, UDFLibrariesAreCopiedOnlyForTheInterbaseKit) {
    for (const auto kind :
         {skUnknown, skFirebird15, skFirebird20, skFirebird21, skFirebird25, skFirebird30}) {
        if (kind != skUnknown) MakeKitLibraries(kind);
        Helper::CopyUDFLibs(kind);
        EXPECT_FALSE(kx::fs::FileExists(program_.File("tovax.so"))) << int(kind);
        EXPECT_FALSE(kx::fs::FileExists(program_.File("ib_udf.so"))) << int(kind);
    }
    MakeKitLibraries(skInterbaseYaffil);
    Helper::CopyUDFLibs(skInterbaseYaffil);
    EXPECT_EQ(kxtest::ReadFile(program_.File("tovax.so")), "tovax");
    EXPECT_EQ(kxtest::ReadFile(program_.File("ib_udf.so")), "ib_udf");
}

TEST_F(ProgramFilesTest, AMissingLibraryIsSkippedAndAFailedCopyStopsQuietly) {
    // A missing tovax.so is skipped while ib_udf.so is still copied. Below, a directory at the
    // first target makes that copy fail, which ends CopyUDFLibs quietly before ib_udf.so.
    Touch(Helper::GetServerDirectory(skInterbaseYaffil) + "ib_udf.so", "ib_udf");
    Helper::CopyUDFLibs(skInterbaseYaffil);
    EXPECT_EQ(kxtest::ReadFile(program_.File("ib_udf.so")), "ib_udf");

    ASSERT_TRUE(Helper::DeleteIfExists(program_.File("ib_udf.so")));
    MakeKitLibraries(skInterbaseYaffil);
    std::filesystem::create_directory(program_.File("tovax.so"));  // the first copy cannot succeed
    EXPECT_NO_THROW(Helper::CopyUDFLibs(skInterbaseYaffil));
    EXPECT_FALSE(kx::fs::FileExists(program_.File("ib_udf.so")));
}

TEST_F(ProgramFilesTest, DeleteServerFilesRemovesTheThreeAndNothingElse) {
    // Only these three names are removed, other files stay, and a second call with them already
    // gone does not throw.
    for (const auto* name : {"firebird.conf", "tovax.so", "ib_udf.so", "other.so"})
        Touch(program_.File(name));
    Helper::DeleteServerFiles();
    for (const auto* name : {"firebird.conf", "tovax.so", "ib_udf.so"}) {
        EXPECT_FALSE(kx::fs::FileExists(program_.File(name))) << name;
    }
    EXPECT_TRUE(kx::fs::FileExists(program_.File("other.so")));
    EXPECT_NO_THROW(Helper::DeleteServerFiles());
}

TEST_F(ProgramFilesTest, FirebirdConfNamesTheRootTheProvidersTheFunctionsAndTheServerMode) {
    const std::string kit = Helper::GetServerDirectory(skFirebird30);
    std::filesystem::create_directories(kit);
    // The same CR-LF text goes to the program directory and the kit: the kit as root directory,
    // Engine12 as provider, restricted UDFs and Classic mode.
    const std::string expected =
        "RootDirectory = " + kit +
        "\r\nProviders = Engine12\r\nUdfAccess = Restrict UDF\r\nServerMode = Classic\r\n";
    Helper::WriteFirebirdConf(kit, false);
    EXPECT_EQ(kxtest::ReadFile(program_.File("firebird.conf")), expected);
    EXPECT_EQ(kxtest::ReadFile(kit + "firebird.conf"), expected);

    // Passing true as the second argument writes both files empty.
    Helper::WriteFirebirdConf(kit, true);
    EXPECT_EQ(kxtest::ReadFile(program_.File("firebird.conf")), "");
    EXPECT_EQ(kxtest::ReadFile(kit + "firebird.conf"), "");

    // As the client of an old server on this machine, which knows only the legacy login.
    Helper::WriteFirebirdConf(kit, false, true);
    EXPECT_EQ(
        kxtest::ReadFile(kit + "firebird.conf"),
        "RootDirectory = " + kit +
            "\r\nProviders = Remote, Engine12\r\nAuthClient = Legacy_Auth\r\nUdfAccess = Restrict UDF\r\nServerMode = Classic\r\n");
}

TEST_F(ProgramFilesTest, PluginsConfNamesTheKitsOwnEngine) {
    const std::string kit = Helper::GetServerDirectory(skFirebird30);
    Touch(kit + "plugins/libEngine12.so", "engine");
    Touch(kit + "plugins.conf",
          "Plugin = Engine12 {\n\tModule = /where/the/kit/was/built/libEngine12.so\n}\n");
    // The Module line is rewritten to the kit's own plugins/libEngine12.so, replacing the absolute
    // path that was there.
    Helper::WritePluginsConf(kit);
    EXPECT_EQ(kxtest::ReadFile(kit + "plugins.conf"),
              "Plugin = Engine12 {\n\tModule = " + kit + "plugins/libEngine12.so\n}\n");

    // A kit that takes its engine from the system has nothing to name.
    const std::string old = Helper::GetServerDirectory(skFirebird25);
    std::filesystem::create_directories(old);
    Helper::WritePluginsConf(old);
    EXPECT_FALSE(kx::fs::FileExists(old + "plugins.conf"));
}

TEST_F(ProgramFilesTest, FirebirdConfWriteErrorNamesTheFile) {
    // The error names the kit's file, so the program directory's copy was written first. That is
    // why it is deleted below before a directory can take its name.
    const std::string missingKit = program_.File("FB/none/");
    const std::string message =
        kxtest::MessageOfThrown<std::runtime_error>([&] { Helper::WriteFirebirdConf(missingKit, false); });
    EXPECT_NE(message.find(missingKit + "firebird.conf"), std::string::npos) << message;
    // The program directory's file stops the operation before the kit's is touched.
    const std::string kit = Helper::GetServerDirectory(skFirebird30);
    Touch(kit + "firebird.conf", "kept");
    ASSERT_TRUE(Helper::DeleteIfExists(program_.File("firebird.conf")));
    // A directory at the program directory's firebird.conf makes the first write fail, and the
    // kit's file keeps "kept".
    std::filesystem::create_directory(program_.File("firebird.conf"));
    EXPECT_THROW(Helper::WriteFirebirdConf(kit, false), std::runtime_error);
    EXPECT_EQ(kxtest::ReadFile(kit + "firebird.conf"), "kept");
}

// ---- path check and free space ----

TEST_F(FreeNameTest, PathCheckCreatesMissingDirectories) {
    // Every missing level is created, and a second check on the existing path passes.
    Helper::CheckPathAccessible(dir_.File("a/b/c/main.gdb"));
    EXPECT_TRUE(kx::fs::DirectoryExists(dir_.File("a/b/c")));
    EXPECT_NO_THROW(Helper::CheckPathAccessible(dir_.File("a/b/c/main.gdb")));
}

TEST_F(FreeNameTest, PathCheckFailsWhereAFileStandsForTheDirectory) {
    Touch(dir_.File("file"));
    const std::string message = kxtest::MessageOfThrown<EkxPathNotAccessible>(
        [&] { Helper::CheckPathAccessible(dir_.File("file/sub/main.gdb")); });
    // The error names the file's directory with a trailing separator, not the file path given.
    EXPECT_EQ(message, DirectoryAccessError(dir_.File("file/sub/")));
}

class DiskSpaceTest : public testing::Test {
protected:
    void SetUp() override {
        if (!mount_.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
        // The tmpfs is partly filled before free_ is read, so the cases below measure against the
        // space actually left. value_or(-1) turns unreadable free space into a failed assertion.
        Touch(dir_.File("disk/filler"), std::string(512 * 1024, 'f'));
        free_ = kx::fs::FreeSpace(dir_.File("disk/")).value_or(-1);
        ASSERT_GT(free_, 0);
    }
    kxtest::TempDir dir_;
    kxtest::TmpfsMount mount_{dir_.File("disk"), "2m"};
    std::int64_t free_ = 0;
};

TEST_F(DiskSpaceTest, ShortageIsTheMissingBytes) {
    const std::string path = dir_.File("disk/main.gdb");
    // The shortage is the size minus free space when positive, and -1 otherwise. For example,
    // free_ + 50 gives 50, while exactly free_ bytes and size 0 both give -1.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {free_ + 50, 50}, {free_ + 1, 1}, {free_, -1}, {free_ - 1, -1}, {0, -1},
    };
    for (const auto& [size, shortage] : cases) {
        EXPECT_EQ(Helper::GetDiskSpaceShortage(path, size), shortage) << size;
    }
}

TEST_F(DiskSpaceTest, AMissingDirectoryCountsOnTheFileSystemThatWouldHoldIt) {
    // Directories that do not exist yet are measured on the tmpfs that would hold them, so the
    // path is 10 bytes short. The temporary directory itself has room.
    EXPECT_EQ(Helper::GetDiskSpaceShortage(dir_.File("disk/new/sub/main.gdb"), free_ + 10), 10);
    EXPECT_EQ(Helper::GetDiskSpaceShortage(dir_.File("elsewhere.gdb"), free_ + 10), -1)
        << "the temporary directory is expected to have more room than the small tmpfs";
}

TEST(DiskSpaceErrorTest, APathWithoutADirectoryCannotBeReached) {
    // An empty path has no directory to measure, so the call throws the access error with an empty
    // quoted directory.
    const std::string message =
        kxtest::MessageOfThrown<std::runtime_error>([] { Helper::GetDiskSpaceShortage("", 1); });
    EXPECT_EQ(message, DirectoryAccessError(""));
}

}  // namespace
