// Real backups made by old InterBase and Firebird servers, converted by the real program with the Firebird 3.0
// kit: the ones that kit restores give the work copy, the others end with the interruption report, and the
// backup itself is never changed.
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

    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }

    // A backup source is known by its extension, so the copy is always named "<stem>.gbk".
    std::string CopyFixture(const std::string& fixture, const std::string& stem) const {
        const std::string backup = work_.File(stem + ".gbk");
        kxtest::WriteFile(backup, kxtest::ReadFile(kxtest::FixturePath("real/" + fixture)));
        return backup;
    }
    static kxtest::MorvaneRunResult Convert(const std::string& backup, const std::string& pageSize = "") {
        kxtest::MorvaneRunOptions options;
        options.arguments = {"/DB", backup, "/S"};
        if (!pageSize.empty()) options.arguments.insert(options.arguments.end(), {"/PAGE", pageSize});
        return program_->Run(options);
    }
    static bool Says(const kxtest::MorvaneRunResult& result, const std::string& text) {
        return result.output.find(text) != std::string::npos;
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> OldBackupConversionTest::program_;

struct RestorableBackup {
    const char* fixture;
    const char* kind;  // server, dialect and character set, for the failure message
    // Kept where it is larger than the default: a smaller page makes the restore report a line, the
    // conversion asks whether to go on, and without an answer it stops.
    const char* pageSize;
};

constexpr RestorableBackup kRestorable[] = {
    {"ib6-gbk6-employee-1998.gbk", "InterBase 6, dialect 1, NONE", ""},
    {"fb15-gbk6-win1251-2007.fbk", "Firebird 1.5, dialect 3, WIN1251", ""},
    {"fb21-gbk8-core1752.fbk", "Firebird 2.1, dialect 3, ISO8859_1", ""},
    {"fb25-gbk9-employee.fbk", "Firebird 2.5, dialect 3, NONE", ""},
    {"fb25-gbk9-dialect1.fbk", "Firebird 2.5, dialect 1, NONE", "16384"},
};

TEST_F(OldBackupConversionTest, ARestorableOldBackupGivesTheWorkCopyWithEveryRowAndStaysUnchanged) {
    for (const RestorableBackup& backupCase : kRestorable) {
        SCOPED_TRACE(std::string(backupCase.fixture) + " (" + backupCase.kind + ")");
        const std::string backup = CopyFixture(backupCase.fixture, "old");
        const std::string before = kxtest::ReadFile(backup);
        const kxtest::MorvaneRunResult result = Convert(backup, backupCase.pageSize);

        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_TRUE(Says(result, Text(lsProcessSuccessfullEnd))) << result.output;
        const std::string workCopy = work_.File("old_CONVERT_COPY.gdb");
        ASSERT_TRUE(std::filesystem::exists(workCopy)) << result.output;
        EXPECT_EQ(kxtest::OdsVersion(program_->KitDirectory(), workCopy), "12.0");
        const std::string plain = work_.File("plain.fdb");
        kxtest::PlainRestore(program_->KitDirectory(), backup, plain, *backupCase.pageSize ? 16384 : 0);
        const auto rows = kxtest::TableRowCounts(program_->KitDirectory(), workCopy);
        EXPECT_FALSE(rows.empty());
        EXPECT_EQ(rows, kxtest::TableRowCounts(program_->KitDirectory(), plain));
        std::filesystem::remove(plain);
        EXPECT_EQ(kxtest::ReadFile(backup), before);
        EXPECT_FALSE(std::filesystem::exists(work_.File("old_CONVERT_BACKUP.gbk")));

        std::filesystem::remove(workCopy);
        std::filesystem::remove(backup);
    }
}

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

}  // namespace
