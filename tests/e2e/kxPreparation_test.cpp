// The real program before a conversion: the summary it prints, the free-space check on small file systems,
// and sources it cannot convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxTmpfsMount.h"

namespace {

using kxtest::MorvaneRunOptions;
using kxtest::MorvaneRunResult;

constexpr const char* kPrompt = " MRV> ";
constexpr std::int64_t kMegabyte = 1048576;

class PreparationTest : public testing::Test {
protected:
    static void SetUpTestSuite() { program_ = std::make_unique<kxtest::MorvaneProgramDirectory>(); }
    static void TearDownTestSuite() { program_.reset(); }

    static MorvaneRunResult Run(std::vector<std::string> arguments, std::string input) {
        MorvaneRunOptions options;
        options.arguments = std::move(arguments);
        options.input = std::move(input);
        return program_->Run(options);
    }
    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }
    static std::string Line(const std::string& pattern, const std::vector<kx::FormatArg>& args) {
        return kPrompt + kx::Format(pattern, args);
    }
    static std::string LabelLine(TkxLocalizedStringID label, const std::string& value) {
        return Line("  %0:s %1:s", {Text(label), value});
    }
    static std::string WantLine(const std::string& megabytes) {
        return Line("%s %s %s", {Text(lsWantDiskSpace), megabytes, Text(lsDiskSpaceQuantifier)});
    }

    std::string MakeDatabase(const std::string& name, std::int64_t minimumBytes = 0) {
        const std::string path = work_.File(name);
        kxtest::CreateDatabase(program_->KitDirectory(), path);
        if (minimumBytes > 0) kxtest::GrowDatabase(program_->KitDirectory(), path, minimumBytes);
        return path;
    }
    // Stores the page buffers in the database with the kit's gfix.
    static void SetBuffers(const std::string& database, int buffers) {
        kxtest::RunFirebirdTool(program_->KitDirectory(), "gfix",
                                {"-buffers", std::to_string(buffers), database});
    }

    // The lines of the interruption report of a run whose free-space check failed, after the summary.
    static std::vector<std::string> ReportAfterSummary(const MorvaneRunResult& result,
                                                       std::size_t summaryLines) {
        const auto lines = result.OutputLines();
        return lines.size() > summaryLines
                   ? std::vector<std::string>(lines.begin() + summaryLines, lines.end())
                   : std::vector<std::string>{};
    }
    static void ExpectTimedLine(const std::string& line, const std::string& text) {
        EXPECT_TRUE(line.starts_with(kPrompt)) << line;
        EXPECT_TRUE(line.ends_with(": " + text)) << line;
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> PreparationTest::program_;

TEST_F(PreparationTest, TheSummaryOfADatabaseSourceShowsItsOwnSettings) {
    const std::string source = MakeDatabase("main.fdb");
    SetBuffers(source, 3000);
    const MorvaneRunResult result = Run({"/DB", source, "/PAGE", "16384"}, "n\n\n");
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> expected = {
        kPrompt + Text(lsDatabasePreprocessInformation),
        LabelLine(lsOriginalDatabase, source),
        LabelLine(lsBAKDatabaseCopy, source + ".bak"),
        LabelLine(lsOriginalDBVersion, "12.0"),
        LabelLine(lsOriginalServerVersion, "Firebird 3.0"),
        LabelLine(lsNewServerVersion, "Firebird 3.0"),
        LabelLine(lsBackupName, work_.File("main_CONVERT_BACKUP.gbk")),
        LabelLine(lsTempDatabaseName, work_.File("main_CONVERT_COPY.gdb")),
        // The source's own page size, and the one asked for on a line of its own.
        Line("  %0:s %1:d %2:s", {Text(lsPageSize), std::int64_t{8192}, Text(lsPageSize_02)}),
        Line("  %0:s %1:d %2:s",
             {program_->Text(kx::AddedText::NewPageSize), std::int64_t{16384}, Text(lsPageSize_02)}),
        Line("  %0:s %1:d %2:s", {Text(lsBufferSize), std::int64_t{3000}, Text(lsBufferSize_02)}),
        LabelLine(lsCharacterSet, "WIN1251"),
        kPrompt + Text(lsStartConvertQuestion) + " (Y/N)? ",
        kPrompt + Text(lsPressAnyButton) + " ",
    };
    EXPECT_EQ(result.OutputLines(), expected);
    EXPECT_EQ(result.errors, "");
}

TEST_F(PreparationTest, TheSummaryOfABackupSourceLeavesTheSourceServerUnknown) {
    const std::string source = work_.File("old.gbk");
    const MorvaneRunResult result =
        Run({"/DB", source, "/COPY", work_.File("new.fdb"), "/BACKUP", work_.File("tmp/b.gbk")}, "n\n\n");
    EXPECT_EQ(result.exitCode, 0);
    const std::vector<std::string> expected = {
        kPrompt + Text(lsDatabasePreprocessInformation),
        LabelLine(lsOriginalBackup, source),
        Line("  %0:s < %1:s >", {Text(lsOriginalServerVersion), Text(lsUnknownParameterValue)}),
        LabelLine(lsNewServerVersion, "Firebird 3.0"),
        LabelLine(lsBackupName, work_.File("tmp/b.gbk")),
        LabelLine(lsResultDatabaseName, work_.File("new.fdb")),
        kPrompt + Text(lsStartConvertQuestion) + " (Y/N)? ",
        kPrompt + Text(lsPressAnyButton) + " ",
    };
    EXPECT_EQ(result.OutputLines(), expected);
    // The check before the question makes the work files' directories.
    EXPECT_TRUE(std::filesystem::is_directory(work_.File("tmp")));
}

TEST_F(PreparationTest, ADatabaseSourceNeedsTwiceItsSizeOnOneFileSystem) {
    const std::string source = MakeDatabase("big.fdb", 3 * kMegabyte);
    ASSERT_LT(std::filesystem::file_size(source), 3 * kMegabyte + kMegabyte / 2);
    const std::string before = kxtest::ReadFile(source);
    kxtest::TmpfsMount small(work_.File("small"), "2m");
    if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const MorvaneRunResult result =
        Run({"/DB", source, "/COPY", work_.File("small/c.fdb"), "/BACKUP", work_.File("small/b.gbk"), "/S"},
            "\n");
    EXPECT_EQ(result.exitCode, 2);
    const auto report = ReportAfterSummary(result, 11);
    ASSERT_EQ(report.size(), 7u) << result.output;
    ExpectTimedLine(report[0], Text(lsNoDiskSpaceForTempFiles));
    EXPECT_EQ(report[1], kPrompt);
    EXPECT_EQ(report[2], WantLine("6"));
    EXPECT_EQ(report[3], kPrompt + Text(lsProcessInterruptedEnd));
    EXPECT_EQ(report[4], kPrompt + Text(lsOriginalDatabaseNameInterruptMessage));
    EXPECT_EQ(report[5], std::string(kPrompt) + "  " + source);
    // The verdict says why with the headline and the room the work files want.
    EXPECT_EQ(report[6], kPrompt + source + ": " +
                             kx::Format(program_->Text(kx::AddedText::VerdictFailed),
                                        {Text(lsNoDiskSpaceForTempFiles) + ": " +
                                         report[2].substr(std::string(kPrompt).size())}));
    EXPECT_TRUE(kxtest::SourceUntouched(before, kxtest::ReadFile(source)));
    EXPECT_TRUE(std::filesystem::is_empty(work_.File("small")));
}

TEST_F(PreparationTest, ABackupSourceNeedsFourTimesItsSizeAndSmallAmountsShowAsLessThanOne) {
    kxtest::TmpfsMount small(work_.File("small"), "64k");
    if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const struct {
        std::int64_t size;
        const char* megabytes;
    } cases[] = {{3 * kMegabyte, "12"}, {100 * 1024, "<1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string source = work_.File("base.gbk");
        kxtest::WriteFile(source, std::string(static_cast<std::size_t>(c.size), 'b'));
        const MorvaneRunResult result = Run(
            {"/DB", source, "/COPY", work_.File("small/c.fdb"), "/BACKUP", work_.File("small/b.gbk"), "/S"},
            "\n");
        EXPECT_EQ(result.exitCode, 2);
        const auto report = ReportAfterSummary(result, 6);
        ASSERT_EQ(report.size(), 7u) << result.output;
        ExpectTimedLine(report[0], Text(lsNoDiskSpaceForTempFiles));
        EXPECT_EQ(report[2], WantLine(c.megabytes));
        EXPECT_EQ(report[4], kPrompt + Text(lsOriginalBackupNameInterruptMessage));
    }
}

TEST_F(PreparationTest, OnTwoFileSystemsTheBackupNeedsAThirdAndTheCopyTwoThirds) {
    const std::string source = MakeDatabase("big.fdb", 3 * kMegabyte);
    const struct {
        const char* backupSize;
        const char* copySize;
        TkxLocalizedStringID headline;
        const char* shortOf;  // the work file that does not fit
        const char* megabytes;
    } cases[] = {{"1m", "8m", lsNoDiskSpaceForBackup, "b/b.gbk", "2"},
                 {"8m", "2m", lsNoDiskSpaceForDBCopy, "c/c.fdb", "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortOf);
        kxtest::TmpfsMount backupDrive(work_.File("b"), c.backupSize);
        kxtest::TmpfsMount copyDrive(work_.File("c"), c.copySize);
        if (!backupDrive.Mounted() || !copyDrive.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        const MorvaneRunResult result = Run(
            {"/DB", source, "/COPY", work_.File("c/c.fdb"), "/BACKUP", work_.File("b/b.gbk"), "/S"}, "\n");
        EXPECT_EQ(result.exitCode, 2);
        const auto report = ReportAfterSummary(result, 11);
        ASSERT_EQ(report.size(), 8u) << result.output;
        ExpectTimedLine(report[0], Text(c.headline));
        EXPECT_EQ(report[1], kPrompt + work_.File(c.shortOf));
        EXPECT_EQ(report[2], kPrompt);
        EXPECT_EQ(report[3], WantLine(c.megabytes));
    }
}

// With the work files on another file system the result comes back beside the source as a copy: without
// room for it there, the run would fail at its very end.
TEST_F(PreparationTest, TheResultsCopyBesideASourceOnAnotherFileSystemIsCounted) {
    kxtest::TmpfsMount small(work_.File("small"), "5m");
    if (!small.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string source = MakeDatabase("small/big.fdb", 3 * kMegabyte);
    const std::string before = kxtest::ReadFile(source);
    const MorvaneRunResult result =
        Run({"/DB", source, "/COPY", work_.File("c.fdb"), "/BACKUP", work_.File("b.gbk"), "/S"}, "\n");
    EXPECT_EQ(result.exitCode, 2);
    const auto report = ReportAfterSummary(result, 11);
    ASSERT_EQ(report.size(), 8u) << result.output;
    ExpectTimedLine(report[0], Text(lsNoDiskSpaceForDBCopy));
    EXPECT_EQ(report[1], kPrompt + source);
    EXPECT_EQ(report[3], WantLine("3"));
    EXPECT_TRUE(kxtest::SourceUntouched(before, kxtest::ReadFile(source)));
    EXPECT_FALSE(std::filesystem::exists(work_.File("c.fdb")));
}

TEST_F(PreparationTest, SourcesThatCannotBeOpenedEndTheRunWithExitCodeOneAndAreLeftAsTheyWere) {
    const std::string text = work_.File("text.fdb");
    kxtest::WriteFile(text, std::string(50000, 't'));
    const MorvaneRunResult notADatabase = Run({"/DB", text, "/S"}, "\n");
    EXPECT_EQ(notADatabase.exitCode, 1);
    EXPECT_EQ(notADatabase.output, "");
    EXPECT_EQ(notADatabase.errors, Text(lsUnknownDatabaseType) + "\n");
    EXPECT_EQ(kxtest::ReadFile(text), std::string(50000, 't'));

    const std::string missing = work_.File("missing.fdb");
    const MorvaneRunResult absent = Run({"/DB", missing, "/S"}, "\n");
    EXPECT_EQ(absent.exitCode, 1);
    EXPECT_EQ(absent.output, "");
    EXPECT_NE(absent.errors.find(missing), std::string::npos) << absent.errors;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(PreparationTest, ASourceWithoutWriteAccessEndsTheRunWithExitCodeOneAndStaysAsItWas) {
    const std::string made = MakeDatabase("main.fdb");
    kxtest::TmpfsMount readOnly(work_.File("ro"), "8m");
    if (!readOnly.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string source = work_.File("ro/main.fdb");
    std::filesystem::copy_file(made, source);
    const std::string before = kxtest::ReadFile(source);
    ASSERT_TRUE(readOnly.MakeReadOnly());
    const MorvaneRunResult result = Run({"/DB", source, "/S"}, "\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_NE(result.errors.find("read-write access"), std::string::npos) << result.errors;
    EXPECT_EQ(kxtest::ReadFile(source), before);
}

}  // namespace
