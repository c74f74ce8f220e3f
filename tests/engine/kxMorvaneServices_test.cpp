// Backup and restore through the services of the real embedded Firebird 3.0 kit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/detail/kxServiceActions.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "support/kxFirebirdKit.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

std::string RestoreErrorText(const std::string& detail) {
    return Text(lsDatabaseRestoreProcessError) + "\r\n" + detail;
}

class ServicesTest : public testing::Test {
protected:
    void SetUp() override {
        t_.engine.UnloadIBServer();
        kxtest::CreatePeopleDatabase(Kit30(), database_, kxtest::SamplePeople());
        t_.engine.ServerKind = skFirebird30;
    }

    std::string Kit30() const { return t_.directory.KitDirectory(skFirebird30); }

    // A copy of a fixture: fixtures are read-only.
    std::string CopyFixture(const std::string& name) const {
        const std::string copy = t_.directory.File(name);
        std::filesystem::copy_file(kxtest::FixturePath("real/" + name), copy);
        return copy;
    }

    // Restores and returns the error text; empty when the restore succeeded.
    std::string TryRestore(const std::string& backup) {
        try {
            t_.engine.Restore(backup, restored_);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::int32_t NumBuffers(const std::string& path) {
        t_.engine.SetDatabaseName(path);
        t_.engine.Connect();
        const std::int32_t buffers = t_.engine.GetNumBuffers();
        t_.engine.Disconnect();
        return buffers;
    }

    std::int64_t CountUserRelations(const std::string& path) {
        t_.engine.SetDatabaseName(path);
        t_.engine.Connect();
        std::int64_t count = 0;
        {
            kx::fb::Statement query(t_.engine.Database(), t_.engine.ReadTransaction());
            query.SetSQL("SELECT COUNT(*) AS N FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0");
            query.Execute();
            count = query.FieldByName("N").AsInteger();
        }
        t_.engine.Disconnect();
        return count;
    }

    kxtest::EngineUnderTest t_;
    std::string database_ = t_.directory.File("people.fdb");
    std::string backup_ = t_.directory.File("people.fbk");
    std::string restored_ = t_.directory.File("restored.fdb");
};

TEST_F(ServicesTest, BackupAndRestoreKeepTheDataAndApplyPageSizeAndBuffers) {
    const kx::RecordCounts people{{"PEOPLE", static_cast<std::int64_t>(kxtest::SamplePeople().size())}};
    t_.engine.BackupWithService(database_, backup_);
    EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
    EXPECT_EQ(kx::ReadBackupFormat(backup_), 10);
    EXPECT_EQ(t_.engine.RecordCounts, people);

    kxtest::WriteFile(restored_, "an old file that the restore replaces");
    t_.engine.ConnectionInformation = {16384, 300, ""};
    t_.engine.Restore(backup_, restored_);
    EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
    EXPECT_EQ(kx::ReadDatabaseHeader(restored_)->pageSize, 16384);
    EXPECT_EQ(kxtest::ReadPeople(t_.engine, restored_), kxtest::SamplePeople());
    EXPECT_EQ(NumBuffers(restored_), 300);
    EXPECT_EQ(t_.engine.RecordCounts, people);

    EXPECT_TRUE(t_.Logged(Text(lsDatabaseBackupProcess)));
    EXPECT_TRUE(t_.Logged(Text(lsDatabaseRestoreProcess)));
    EXPECT_TRUE(t_.answers.questions.empty());
}

TEST_F(ServicesTest, AStreamedBackupSaysWhenItsRestoreGoesOnAlone) {
    std::vector<std::string> captions;
    t_.engine.OnStepCaption = [&captions](const std::string& caption) { captions.push_back(caption); };
    t_.engine.BackupIntoRestore(database_, restored_);
    // Then, for a restore slow enough to be seen at it, the building of the indices.
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), Text(lsDatabaseRestoreProcess));
    EXPECT_EQ(kxtest::ReadPeople(t_.engine, restored_), kxtest::SamplePeople());
}

TEST_F(ServicesTest, WithoutPageSizeAndBuffersTheServerDecides) {
    t_.engine.BackupWithService(database_, backup_);
    const std::int32_t defaultBuffers = NumBuffers(database_);
    for (const int value : {0, -1}) {
        SCOPED_TRACE(value);
        t_.engine.ConnectionInformation = {value, value, ""};
        t_.engine.Restore(backup_, restored_);
        EXPECT_EQ(kx::ReadDatabaseHeader(restored_)->pageSize, 8192);
        EXPECT_EQ(NumBuffers(restored_), defaultBuffers);
    }
}

TEST_F(ServicesTest, ANameHoldingALineFeedIsPartOfItsProgressLine) {
    const std::string table = "TWO\nLINES";
    {
        auto client = kxtest::LoadFirebirdClient(Kit30());
        kx::fb::Connection connection(*client);
        connection.Open(database_, kxtest::EmbeddedOptions("UTF8"));
        kx::fb::ExecuteInOwnTransaction(connection, "CREATE TABLE \"" + table + "\" (X INTEGER)");
        kx::fb::ExecuteInOwnTransaction(connection, "INSERT INTO \"" + table + "\" VALUES (1)");
        connection.Close();
    }
    const kx::RecordCounts expected{{"PEOPLE", static_cast<std::int64_t>(kxtest::SamplePeople().size())},
                                    {table, 1}};
    t_.engine.BackupWithService(database_, backup_);
    EXPECT_EQ(t_.engine.RecordCounts, expected);
    t_.engine.Restore(backup_, restored_);
    EXPECT_EQ(t_.engine.RecordCounts, expected);
    EXPECT_TRUE(t_.answers.questions.empty());
}

TEST_F(ServicesTest, AFailedBackupCarriesTheServersMessage) {
    try {
        t_.engine.BackupWithService(t_.directory.File("missing.fdb"), backup_);
        FAIL() << "no error";
    } catch (const EkxInterruptConvertProcess&) {
        FAIL() << "a failed backup is an error, not an interruption";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with(Text(lsDatabaseBackupProcessError) + "\r\n")) << text;
        EXPECT_NE(text.find("missing.fdb"), std::string::npos) << text;
    }
    EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
}

TEST_F(ServicesTest, ServiceOutputAsksWhetherToGoOn) {
    t_.engine.BackupWithService(database_, backup_);
    t_.engine.ConnectionInformation.PageSize = 4096;  // smaller than the database's: the restore says so
    const std::string line = "gbak:Reducing the database page size from 8192 bytes to 4096 bytes";

    t_.answers.SetAnswers({true});
    t_.engine.Restore(backup_, restored_);
    ASSERT_EQ(t_.answers.questions.size(), 1u);
    EXPECT_EQ(t_.answers.questions[0], Text(lsDatabaseRestoreProcessError) + "\r\n" + line + "\r\n\r\n" +
                                           Text(lsContinueConvertingQuestion));
    EXPECT_TRUE(t_.Logged(RestoreErrorText(line)));
    EXPECT_EQ(kx::ReadDatabaseHeader(restored_)->pageSize, 4096);

    t_.answers.SetAnswers({});
    EXPECT_EQ(
        kxtest::MessageOfThrown<EkxInterruptConvertProcess>([&] { t_.engine.Restore(backup_, restored_); }),
        RestoreErrorText(line));
    EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
}

TEST_F(ServicesTest, MalformedMetadataIsFixedFromTheConnectionCharacterSet) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    // Its metadata is malformed UNICODE_FSS: Firebird 3.0 restores it only with a fix-FSS character set.
    const std::string backup = CopyFixture("fb15-gbk6-malformed-fss-2005.gbk");
    t_.directory.CopyFirebird30Kit(skFirebird21);
    const std::string retryLine =
        kx::Format(kx::GetAddedText(kx::AddedText::RestoreAgainWithFixFss), {"WIN1252"});
    const struct {
        TkxServerKind kit;
        TkxServerKind source;  // unknown: a backup source, judged by its format (6: older than 2.1)
        const char* characterSet;
        bool restored;
        bool retried;  // restored again with the fix after "Malformed string"
    } cases[] = {
        {skFirebird30, skUnknown, "WIN1252", true, false},
        {skFirebird30, skFirebird15, "WIN1252", true, false},
        {skFirebird30, skFirebird20, "", true, false},
        {skFirebird30, skFirebird25, "WIN1252", true, true},
        {skFirebird21, skFirebird15, "WIN1252", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kit) << " " << int(c.source) << " " << c.characterSet);
        t_.engine.ServerKind = c.kit;
        t_.engine.SourceServerKind = c.source;
        t_.engine.ConnectionInformation.CharacterSet = c.characterSet;
        t_.messages.clear();
        const std::string error = TryRestore(backup);
        if (c.restored) {
            EXPECT_EQ(error, "");
        } else {
            EXPECT_NE(error.find("Malformed string"), std::string::npos) << error;
        }
        bool retried = false;
        for (const auto& line : t_.messages) retried = retried || line.ends_with(retryLine);
        EXPECT_EQ(retried, c.retried);
    }
}

TEST_F(ServicesTest, CorrectMetadataOfANewerServerIsNotReEncoded) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    // Firebird 2.1 stored this Cyrillic text as valid UNICODE_FSS; a fix from WIN1251 would garble it.
    const std::string backup = CopyFixture("fb21-gbk8-etalon-win1251.fbk");
    t_.engine.SourceServerKind = skUnknown;
    t_.engine.ConnectionInformation.CharacterSet = "WIN1251";
    t_.answers.SetAnswers({true});  // the restore reports the triggers on system tables it skips
    ASSERT_EQ(TryRestore(backup), "");
    t_.engine.SetDatabaseName(restored_);
    t_.engine.Connect();
    {
        kx::fb::Statement query(t_.engine.Database(), t_.engine.ReadTransaction());
        query.SetSQL("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'BUG_BD_BUGBASE'");
        query.Execute();
        ASSERT_FALSE(query.Eof());
        EXPECT_NE(query.Field(0).AsText().find("'ВЫДАЛЕНА'"), std::string::npos) << query.Field(0).AsText();
    }
    t_.engine.Disconnect();
}

struct OldBackup {
    const char* file;
    std::int64_t relations;
};

class OldBackupRestoreTest : public ServicesTest, public testing::WithParamInterface<OldBackup> {};

TEST_P(OldBackupRestoreTest, WhatFirebird30TakesIsRestoredUnchanged) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    const std::string backup = CopyFixture(GetParam().file);
    const std::string before = kxtest::ReadFile(backup);
    EXPECT_EQ(TryRestore(backup), "");
    EXPECT_EQ(kxtest::ReadFile(backup), before);
    EXPECT_EQ(CountUserRelations(restored_), GetParam().relations);
    EXPECT_TRUE(t_.answers.questions.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EachBackup, OldBackupRestoreTest,
    testing::Values(OldBackup{"ib5-gbk5-msg-2000.gbk", 8}, OldBackup{"ib6-gbk6-employee-1998.gbk", 11},
                    OldBackup{"fb10-gbk6-security-isc4-2002.gbk", 2},
                    OldBackup{"fb15-gbk6-win1251-2007.fbk", 5}, OldBackup{"fb20-gbk7-core1006.fbk", 2},
                    OldBackup{"fb21-gbk8-core1752.fbk", 2}, OldBackup{"fb25-gbk9-dialect1.fbk", 81},
                    OldBackup{"fb25-gbk9-employee.fbk", 11}, OldBackup{"fb30-gbk10-employee.fbk", 15}),
    [](const testing::TestParamInfo<OldBackup>& info) { return kxtest::TestNameOfFile(info.param.file); });

TEST_F(ServicesTest, ABackupThatFirebird30CannotRestoreFailsWithTheReason) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    const std::string truncated = t_.directory.File("truncated.fbk");
    kxtest::WriteFile(truncated,
                      kxtest::ReadFile(kxtest::FixturePath("real/fb30-gbk10-employee.fbk")).substr(0, 40000));
    const std::string unfinished =
        kx::Format(kx::GetAddedText(kx::AddedText::RestoreUnfinished), {restored_});
    const struct {
        std::string backup;
        std::string reason;
    } cases[] = {
        {CopyFixture("fb5plus-gbk11-too-new.fbk"), "Expected backup version 1..10.  Found 11"},
        {CopyFixture("fb25-gbk9-null-in-not-null.fbk"), "validation error for column \"TEST\".\"FN\""},
        {CopyFixture("fb25-gbk9-rdb-admin-role.fbk"), "violation of PRIMARY or UNIQUE KEY constraint"},
        {CopyFixture("fb30-gbk10-java-external-engine.fbk"), "External engine JAVA not found"},
        {CopyFixture("ib6-gbk6-help-truncated.gbk"), unfinished},
        {truncated, unfinished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup);
        std::filesystem::remove(restored_);
        const std::string error = TryRestore(c.backup);
        EXPECT_TRUE(error.starts_with(RestoreErrorText(""))) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
    }
}

// Moves a descriptor aside and puts it back at the end of the scope.
class DescriptorSwap {
public:
    DescriptorSwap(int descriptor, int replacement) : descriptor_(descriptor), saved_(::dup(descriptor)) {
        ::dup2(replacement, descriptor);
    }
    ~DescriptorSwap() {
        ::dup2(saved_, descriptor_);
        ::close(saved_);
    }

private:
    int descriptor_;
    int saved_;
};

TEST_F(ServicesTest, ARestoreNeitherTakesTheConsolesInputNorWritesToIt) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    const std::string truncated = t_.directory.File("truncated.fbk");
    kxtest::WriteFile(truncated, kxtest::ReadFile(CopyFixture("fb30-gbk10-employee.fbk")).substr(0, 40000));
    int input[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::write(input[1], "keep\n", 5), 5);
    ::close(input[1]);
    const std::string outputFile = t_.directory.File("console.txt");
    const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    {
        const DescriptorSwap console[] = {{STDIN_FILENO, input[0]}, {STDOUT_FILENO, output}};
        EXPECT_NE(TryRestore(truncated), "");
    }
    ::close(output);
    char answer[16] = {};
    EXPECT_EQ(::read(input[0], answer, sizeof answer), 5);
    EXPECT_EQ(std::string(answer), "keep\n");
    ::close(input[0]);
    EXPECT_EQ(kxtest::ReadFile(outputFile), "");
}

TEST_F(ServicesTest, ARestoreFailingDuringFlushIsStartedOnceMore) {
    const std::string flush = "I/O error during flush (210)";
    // In the user's language, as every text of the program.
    const std::string notice = "\r\n\r\n" + kx::GetAddedText(kx::AddedText::FlushErrorNotice);
    const std::string advice = notice + "\r\n" + kx::GetAddedText(kx::AddedText::FlushErrorAdvice);
    const struct {
        std::vector<std::string> failures;  // one per attempt; empty: the attempt succeeds
        std::string error;
        int attempts;
    } cases[] = {
        {{flush, ""}, "", 2},
        {{flush, flush}, RestoreErrorText(flush + advice), 2},
        {{flush, "disk full"}, RestoreErrorText("disk full"), 2},
        {{"disk full", ""}, RestoreErrorText("disk full"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        t_.messages.clear();
        int attempts = 0;
        std::string error;
        try {
            const auto lines = kx::RunRestoreAttempts(t_.engine, [&] {
                const std::string& failure = c.failures.at(attempts++);
                if (!failure.empty()) throw std::runtime_error(failure);
                return std::vector<std::string>{"done"};
            });
            EXPECT_EQ(lines, std::vector<std::string>{"done"});
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(attempts, c.attempts);
        if (c.attempts == 2) {
            ASSERT_EQ(t_.messages.size(), 1u);
            EXPECT_TRUE(t_.messages[0].starts_with(RestoreErrorText(flush) + notice + "\r\n"))
                << t_.messages[0];
            EXPECT_TRUE(t_.messages[0].ends_with(": " + Text(lsDatabaseRestoreProcess) + ". " +
                                                 kx::GetAddedText(kx::AddedText::SecondAttempt)));
        }
    }
}

}  // namespace
