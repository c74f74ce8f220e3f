// A real backup too new for the Firebird 3.0 kit ends with the interruption report, and stays unchanged. The
// backups the kit restores are compared with a plain restore in kxRealBackupConversion_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/kxMorvaneRun.h"

namespace {

class OldBackupConversionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { program_ = std::make_unique<kxtest::MorvaneProgramDirectory>(); }
    static void TearDownTestSuite() { program_.reset(); }
    void SetUp() override { KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real")); }

    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }

    // A backup source is known by its extension, so the copy is always named "<stem>.gbk".
    std::string CopyFixture(const std::string& fixture, const std::string& stem) const {
        return kxtest::CopyRealFixture(fixture, work_.File(stem + ".gbk"));
    }
    static kxtest::MorvaneRunResult Convert(const std::string& backup) {
        kxtest::MorvaneRunOptions options;
        options.arguments = {"/DB", backup, "/S"};
        return program_->Run(options);
    }
    static bool Says(const kxtest::MorvaneRunResult& result, const std::string& text) {
        return result.output.find(text) != std::string::npos;
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> OldBackupConversionTest::program_;

TEST_F(OldBackupConversionTest, ABackupTooNewForTheKitEndsWithTheInterruptionReportAndStaysUnchanged) {
    const std::string backup = CopyFixture("fb5plus-gbk11-too-new.fbk", "new");
    const std::string before = kxtest::ReadFile(backup);
    const kxtest::MorvaneRunResult result = Convert(backup);

    EXPECT_EQ(result.exitCode, 2) << result.errors;
    EXPECT_TRUE(Says(result, Text(lsProcessInterruptedEnd))) << result.output;
    EXPECT_FALSE(Says(result, Text(lsProcessSuccessfullEnd))) << result.output;
    EXPECT_TRUE(Says(result, "unsupported") || Says(result, "version")) << "the reason: " << result.output;
    EXPECT_EQ(kxtest::ReadFile(backup), before);
    EXPECT_FALSE(std::filesystem::exists(work_.File("new_CONVERT_COPY.gdb")));
    EXPECT_FALSE(std::filesystem::exists(work_.File("new_CONVERT_BACKUP.gbk")));
}

TEST_F(OldBackupConversionTest, ATruncatedBackupLeavesNoHalfRestoredWorkCopy) {
    // The restore of a truncated backup stops part-way and leaves a database that is still shut down.
    const std::string backup = CopyFixture("ib6-gbk6-help-truncated.gbk", "cut");
    const std::string before = kxtest::ReadFile(backup);
    const kxtest::MorvaneRunResult result = Convert(backup);

    EXPECT_EQ(result.exitCode, 2) << result.errors;
    EXPECT_TRUE(Says(result, Text(lsProcessInterruptedEnd))) << result.output;
    EXPECT_EQ(kxtest::ReadFile(backup), before);
    EXPECT_FALSE(std::filesystem::exists(work_.File("cut_CONVERT_COPY.gdb")));
    EXPECT_FALSE(std::filesystem::exists(work_.File("cut_CONVERT_BACKUP.gbk")));
}

}  // namespace
