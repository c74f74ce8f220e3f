// Whole console conversions that the data repairs stop: NULL values in NOT NULL columns (the fixture made
// the way old databases carry them) and a BLOB column whose temporary name is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/kxText.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"

namespace {

using kxtest::MorvaneRunResult;

constexpr const char* kPrompt = " MRV> ";

class RepairsConsoleTest : public testing::Test {
protected:
    static void SetUpTestSuite() { program_ = std::make_unique<kxtest::MorvaneProgramDirectory>(); }
    static void TearDownTestSuite() { program_.reset(); }

    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }
    static std::string NullLine(const std::string& field, const std::string& table) {
        return kPrompt + kx::Format(Text(lsDatabaseNULLCheckMessage), {field, table});
    }

    MorvaneRunResult Convert(const std::string& input) {
        original_ = kxtest::ReadFile(source_);
        kxtest::MorvaneRunOptions options;
        options.arguments = {"/DB", source_, "/S"};
        options.input = input;
        return program_->Run(options);
    }

    static bool HasLine(const MorvaneRunResult& result, const std::string& line) {
        return CountLinesWith(result, line, true) > 0;
    }
    static long CountLinesWith(const MorvaneRunResult& result, const std::string& text, bool whole = false) {
        const auto lines = result.OutputLines();
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return whole ? line == text : line.find(text) != std::string::npos;
        });
    }
    // The interruption report: the time and the message that stopped the conversion, then the headline.
    static bool StoppedWith(const MorvaneRunResult& result, const std::string& message) {
        const auto lines = result.OutputLines();
        const auto headline = std::find(lines.begin(), lines.end(), kPrompt + Text(lsProcessInterruptedEnd));
        return std::any_of(lines.begin(), headline,
                           [&](const std::string& line) { return line.ends_with(": " + message); });
    }

    // Stopped: the source is where it was and as it was, and no work file is left.
    void ExpectSourceKeptAndWorkFilesGone() const {
        EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_)));
        for (const char* name : {"source_CONVERT_COPY.gdb", "source_CONVERT_BACKUP.gbk", "source.fdb.bak"}) {
            EXPECT_FALSE(std::filesystem::exists(work_.File(name))) << name;
        }
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
    std::string source_ = work_.File("source.fdb");
    std::string original_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> RepairsConsoleTest::program_;

class NullsConsoleTest : public RepairsConsoleTest {
protected:
    // STOCK.QTY holds two NULLs, "old stock"."unit" one.
    void SetUp() override {
        KXTEST_REQUIRE_SHARED(kxtest::FixturePath("made"));
        std::filesystem::copy_file(kxtest::FixturePath("made/nulls-in-not-null.fdb"), source_);
        std::filesystem::permissions(source_, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    }
};

TEST_F(NullsConsoleTest, AfterYesEveryColumnWithNullsIsLoggedAndTheConversionStops) {
    const MorvaneRunResult result = Convert("y\n\n");
    EXPECT_EQ(result.exitCode, 2) << result.errors;
    EXPECT_TRUE(HasLine(result, NullLine("QTY", "STOCK"))) << result.output;
    EXPECT_TRUE(HasLine(result, NullLine("unit", "old stock"))) << result.output;
    EXPECT_TRUE(StoppedWith(result, Text(lsDatabaseNULLCheckProcessError))) << result.output;
    EXPECT_EQ(CountLinesWith(result, Text(lsContinueCheckingQuestion)), 1);
    ExpectSourceKeptAndWorkFilesGone();
    RecordProperty("console", result.output);
}

TEST_F(NullsConsoleTest, AfterNoTheConversionStopsAtOnce) {
    const MorvaneRunResult result = Convert("n\n\n");
    EXPECT_EQ(result.exitCode, 2) << result.errors;
    EXPECT_TRUE(HasLine(result, NullLine("QTY", "STOCK"))) << result.output;
    EXPECT_FALSE(HasLine(result, NullLine("unit", "old stock"))) << result.output;
    EXPECT_TRUE(StoppedWith(result, Text(lsDatabaseNULLCheckProcessError))) << result.output;
    ExpectSourceKeptAndWorkFilesGone();
    RecordProperty("console", result.output);
}

TEST_F(RepairsConsoleTest, ATakenTemporaryBlobNameStopsTheConversionWithTheServersMessage) {
    {
        auto client = kxtest::LoadFirebirdClient(program_->KitDirectory());
        kx::fb::Connection connection(*client);
        connection.Create(source_, kxtest::EmbeddedOptions("WIN1251"), 8192, "WIN1251");
        kx::fb::ExecuteInOwnTransaction(
            connection, "CREATE TABLE T (ID INTEGER, NOTES BLOB SUB_TYPE 0, NOTES_TEMP INTEGER)");
        // Text in the column: only that makes the conversion turn it into a text BLOB.
        kx::fb::ExecuteInOwnTransaction(connection, "INSERT INTO T VALUES (1, 'notes', NULL)");
        // Reading the database row once removes the old version its creation left; a database that has
        // been in use has none, and the conversion's first look at the source would otherwise do it.
        kx::fb::ExecuteInOwnTransaction(connection, "SELECT * FROM RDB$DATABASE");
        connection.Close();
    }
    const MorvaneRunResult result = Convert("\n");
    EXPECT_EQ(result.exitCode, 2) << result.errors;
    EXPECT_TRUE(HasLine(result, std::string(kPrompt) + "T - NOTES")) << result.output;
    EXPECT_TRUE(StoppedWith(result, "unsuccessful metadata update")) << result.output;
    EXPECT_GT(CountLinesWith(result, "NOTES_TEMP"), 0) << result.output;
    ExpectSourceKeptAndWorkFilesGone();
}

}  // namespace
