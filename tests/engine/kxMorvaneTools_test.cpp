#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "engine/detail/kxResultTexts.h"
#include "engine/detail/kxTemporaryService.h"
#include "engine/detail/kxToolProcess.h"
#include "firebird/kxDatabaseHeader.h"
#include "platform/kxSignals.h"
#include "support/kxFirebirdKit.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using kxtest::kStopThenHang;
using kxtest::StandInCalls;
using kxtest::WriteStandInTool;
using Arguments = std::vector<std::string>;

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

class ToolsTest : public testing::Test {
protected:
    void SetUp() override { t_.engine.ServerKind = skFirebird15; }

    // Empties the kit between the rows of a table.
    void ResetKit() {
        std::filesystem::remove_all(kit_);
        t_.directory.MakeEmptyKit(skFirebird15);
    }

    // A stand-in whose output is the content of a file, so that any text can be written.
    void WriteToolPrinting(const std::string& path, const std::string& output) {
        const std::string outputFile = path + ".output";
        kxtest::WriteFile(outputFile, output);
        WriteStandInTool(path, "cat '" + outputFile + "'");
    }

    // The kit's library and a real database for the checks that connect: the 3.0 kit under the old kit's
    // name.
    void UsePeopleDatabase() {
        t_.directory.CopyFirebird30Kit(skFirebird15);
        t_.engine.UnloadIBServer();
        kxtest::CreatePeopleDatabase(t_.directory.KitDirectory(skFirebird30), database_,
                                     kxtest::SamplePeople());
        t_.engine.SetDatabaseName(database_);
    }

    bool BackupWithTool(bool secondAttempt = false) {
        return t_.engine.BackupWithTool(database_, backup_, errorText_, secondAttempt);
    }

    kxtest::EngineUnderTest t_;
    std::string kit_ = t_.directory.MakeEmptyKit(skFirebird15);
    std::string bin_ = kit_ + "bin/";
    std::string database_ = t_.directory.File("work.gdb");
    std::string backup_ = t_.directory.File("work.gbk");
    std::string errorText_;
};

TEST_F(ToolsTest, ToolOutputContinuesOneTextAcrossRunsUpToEachPiecesZeroByte) {
    WriteStandInTool(kit_ + "gfix", "printf 'one\\n'; sleep 0.2; printf 'two\\0hidden'");
    WriteStandInTool(kit_ + "gbak", "printf 'three'");
    kx::StringList output;
    EXPECT_TRUE(RunProcess({kit_ + "gfix"}, kit_, {}, &output));
    EXPECT_TRUE(RunProcess({kit_ + "gbak"}, kit_, {}, &output));
    EXPECT_EQ(output, kx::StringList{"one\ntwothree"});
}

TEST_F(ToolsTest, ToolsGetTheKitAndTheLoginThroughTheirEnvironment) {
    WriteStandInTool(kit_ + "gfix", "");
    EXPECT_TRUE(RunProcess({kit_ + "gfix", "-x"}, kit_, {}, nullptr));
    const auto calls = StandInCalls(kit_ + "gfix");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, Arguments{"-x"});
    EXPECT_EQ(calls[0].firebird, kit_);
    EXPECT_EQ(calls[0].iscUser, "SYSDBA");
    EXPECT_EQ(calls[0].iscPassword, kxtest::kTestPassword);
}

TEST_F(ToolsTest, AToolThatCannotBeStartedIsNamed) {
    kxtest::WriteFile(kit_ + "gbak", "not a program");
    for (const std::string& tool : {kit_ + "gbak", kit_ + "missing"}) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(kxtest::MessageOfThrown<std::runtime_error>([&] { RunProcess({tool}, kit_, {}, nullptr); }),
                  "Неможливо запустити \"" + tool + "\" !");
    }
}

TEST_F(ToolsTest, AStopRequestEndsARunningTool) {
    WriteStandInTool(kit_ + "gbak", kStopThenHang);
    const auto start = Clock::now();
    EXPECT_FALSE(RunProcess({kit_ + "gbak"}, kit_, kx::StopRequestSnapshot(), nullptr));
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(ToolTexts, CommandTextQuotesTheToolAndPaths) {
    EXPECT_EQ(kx::CommandText({"/kit/gbak", "-b", "localhost:/d/x.gdb", "/d/x y.gbk", "-user", "SYSDBA"}),
              "\"/kit/gbak\" -b \"localhost:/d/x.gdb\" \"/d/x y.gbk\" -user SYSDBA");
}

TEST_F(ToolsTest, SweepTakesGfixFromBinFirstAndFromTheRootOnTheSecondAttempt) {
    const struct {
        bool inRoot;
        bool inBin;
        bool secondAttempt;
        bool withInstaller;  // a kit that puts in a server of its own
        bool rootUsed;
    } cases[] = {
        {true, true, false, true, false}, {true, true, true, true, true},    {true, false, false, true, true},
        {false, true, true, true, false}, {true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inRoot << c.inBin << c.secondAttempt << c.withInstaller);
        ResetKit();
        if (c.inRoot) WriteStandInTool(kit_ + "gfix", "");
        if (c.inBin) WriteStandInTool(bin_ + "gfix", "");
        if (c.withInstaller) WriteStandInTool(bin_ + "instsvc", "");
        EXPECT_TRUE(t_.engine.SweepDatabase(database_, c.secondAttempt));
        const auto calls = StandInCalls((c.rootUsed ? kit_ : bin_) + "gfix");
        ASSERT_EQ(calls.size(), 1u);
        // Only a kit's own server is reached at "localhost:"; an embedded kit's gfix opens the file.
        const std::string reference =
            c.withInstaller && !c.secondAttempt ? "localhost:" + database_ : database_;
        EXPECT_EQ(calls[0].arguments, (Arguments{"-sweep", "-user", "SYSDBA", reference}));
        EXPECT_TRUE(StandInCalls((c.rootUsed ? bin_ : kit_) + "gfix").empty());
    }
}

TEST_F(ToolsTest, SweepWithoutGfixReturnsFalse) {
    EXPECT_FALSE(t_.engine.SweepDatabase(database_, false));
    EXPECT_TRUE(t_.Logged(Text(lsDatabaseValidationProcess)));
}

TEST_F(ToolsTest, ASweepThatIsStoppedOrCannotStartInterruptsTheConversion) {
    const struct {
        const char* description;
        bool executable;
        std::string expected;
    } cases[] = {
        {"stopped", true,
         kx::GetAddedText(kx::AddedText::StoppedOnRequest) + ": \"" + bin_ + "gfix\" -sweep"},
        {"not a program", false, "Неможливо запустити \"" + bin_ + "gfix\" !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        ResetKit();
        if (c.executable) {
            WriteStandInTool(bin_ + "gfix", kStopThenHang);
        } else {
            std::filesystem::create_directories(bin_);
            kxtest::WriteFile(bin_ + "gfix", "not a program");
        }
        const std::string message = kxtest::MessageOfThrown<EkxInterruptConvertProcess>(
            [&] { t_.engine.SweepDatabase(database_, false); });
        EXPECT_TRUE(message.starts_with(Text(lsDatabaseValidationProcessError) + "\r\n" + c.expected))
            << message;
    }
}

TEST_F(ToolsTest, ABackupIsJudgedByGbaksOutput) {
    const struct {
        std::string output;
        bool complete;
    } cases[] = {
        {"gbak: finishing, closing, and going home\n", true},
        {"gbak:finishing, closing, and going home\n", true},
        {"gbak: closing file, committing, and finishing. 512 bytes written\n", true},
        {"gbak:closing file, committing, and finishing. 86016 bytes written\n",
         true},  // Firebird 2.0 and later
        {"", true},
        {"gbak: ERROR:Unable to complete network request to host \"localhost\".\n", false},
        {"GBAK: FINISHING\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ResetKit();
        t_.messages.clear();
        WriteStandInTool(kit_ + "gfix", "");
        WriteToolPrinting(kit_ + "gbak", c.output);
        EXPECT_EQ(BackupWithTool(), c.complete);
        const std::string expectedError =
            c.complete ? "" : Text(lsDatabaseBackupProcessError) + "\r\n" + c.output;
        EXPECT_EQ(errorText_, expectedError);
        EXPECT_EQ(t_.Logged("Помилка. Можливо потрібно встановити Firebird 1.5"), !c.complete);
        if (!c.complete) {
            EXPECT_TRUE(t_.Logged(expectedError));
        }
    }
}

TEST_F(ToolsTest, AnIncompleteBackupShowsTheLast400CharactersOfTheOutput) {
    const struct {
        std::string head;
        std::string tail;
    } cases[] = {
        {std::string(600, 'a'), std::string(400, 'b')},
        {[] {
             std::string s;
             for (int i = 0; i < 600; ++i) s += "Ж";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 400; ++i) s += "я";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        ResetKit();
        WriteStandInTool(kit_ + "gfix", "");
        WriteToolPrinting(kit_ + "gbak", c.head + c.tail);
        EXPECT_FALSE(BackupWithTool());
        EXPECT_EQ(errorText_, Text(lsDatabaseBackupProcessError) + "\r\n... " + c.tail);
    }
}

TEST_F(ToolsTest, ValidationOutputJoinsTheBackupsOutput) {
    WriteToolPrinting(kit_ + "gfix", "Summary of validation errors\n");
    WriteStandInTool(kit_ + "gbak", "");
    EXPECT_FALSE(BackupWithTool());
    EXPECT_EQ(errorText_, Text(lsDatabaseBackupProcessError) + "\r\nSummary of validation errors\n");
}

TEST_F(ToolsTest, BackupToolsGetTheLoginOnlyThroughTheirEnvironment) {
    WriteStandInTool(kit_ + "gfix", "");
    WriteStandInTool(kit_ + "gbak", "echo 'gbak:finishing'");
    for (const bool secondAttempt : {false, true}) {
        kxtest::WriteFile(backup_, "old backup");
        EXPECT_TRUE(BackupWithTool(secondAttempt));
        EXPECT_FALSE(std::filesystem::exists(backup_)) << "an old backup is deleted first";
    }
    const auto gfix = StandInCalls(kit_ + "gfix");
    const auto gbak = StandInCalls(kit_ + "gbak");
    ASSERT_EQ(gfix.size(), 2u);
    ASSERT_EQ(gbak.size(), 2u);
    for (const int attempt : {0, 1}) {
        const std::string reference = attempt == 0 ? "localhost:" + database_ : database_;
        EXPECT_EQ(gfix[attempt].arguments, (Arguments{"-v", "-full", "-i", "-user", "SYSDBA", reference}));
        EXPECT_EQ(gbak[attempt].arguments, (Arguments{"-b", "-v", reference, backup_, "-user", "SYSDBA"}));
    }
    for (const auto& call : {gfix[0], gfix[1], gbak[0], gbak[1]}) {
        EXPECT_EQ(call.iscUser, "SYSDBA");
        EXPECT_EQ(call.iscPassword, kxtest::kTestPassword);
        EXPECT_EQ(call.firebird, kit_);
        for (const auto& argument : call.arguments) {
            EXPECT_EQ(argument.find(kxtest::kTestPassword), std::string::npos);
            EXPECT_NE(argument, "-password");
        }
    }
    for (const auto& message : t_.messages) EXPECT_EQ(message.find(kxtest::kTestPassword), std::string::npos);
}

TEST_F(ToolsTest, AFirstBackupAttemptRunsBesideTheKitsTemporaryService) {
    WriteStandInTool(bin_ + "instsvc", "");
    for (const std::string& directory : {kit_, bin_}) {
        WriteStandInTool(directory + "gfix", "");
        WriteStandInTool(directory + "gbak", "echo 'gbak:finishing'");
    }
    EXPECT_TRUE(BackupWithTool(false));
    EXPECT_EQ(StandInCalls(bin_ + "gbak").size(), 1u);
    EXPECT_EQ(StandInCalls(bin_ + "gfix").size(), 1u);
    EXPECT_TRUE(StandInCalls(kit_ + "gbak").empty());
    EXPECT_TRUE(t_.Logged("Тимчасове встановлення служби Firebird 1.5"));
    EXPECT_TRUE(t_.Logged("Видалення служби Firebird"));

    EXPECT_TRUE(BackupWithTool(true));
    EXPECT_EQ(StandInCalls(kit_ + "gbak").size(), 1u);
    Arguments words;
    for (const auto& call : StandInCalls(bin_ + "instsvc")) words.push_back(call.arguments.at(0));
    EXPECT_EQ(words, (Arguments{"stop", "remove", "install", "start", "stop", "remove"}));
}

TEST_F(ToolsTest, ABackupWithoutGbakOrGfixFailsWithoutText) {
    for (const bool gbakPresent : {false, true}) {
        ResetKit();
        t_.messages.clear();
        if (gbakPresent) WriteStandInTool(kit_ + "gbak", "echo 'gbak:finishing'");
        if (!gbakPresent) WriteStandInTool(kit_ + "gfix", "");
        EXPECT_FALSE(BackupWithTool());
        EXPECT_EQ(errorText_, "");
        EXPECT_FALSE(t_.Logged("Помилка"));
        EXPECT_TRUE(StandInCalls(kit_ + "gbak").empty());
    }
}

TEST_F(ToolsTest, AStoppedBackupInterruptsTheConversionAndRemovesTheService) {
    WriteStandInTool(bin_ + "instsvc", "");
    WriteStandInTool(bin_ + "gfix", "");
    WriteStandInTool(bin_ + "gbak", kStopThenHang);
    const std::string message =
        kxtest::MessageOfThrown<EkxInterruptConvertProcess>([&] { BackupWithTool(false); });
    EXPECT_TRUE(message.starts_with(Text(lsDatabaseBackupProcessError) + "\r\n" +
                                    kx::GetAddedText(kx::AddedText::StoppedOnRequest) + ": \"" + bin_ +
                                    "gbak\" -b -v"))
        << message;
    const auto calls = StandInCalls(bin_ + "instsvc");
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5].arguments, Arguments{"remove"});
}

TEST_F(ToolsTest, AKitWithoutInstallerHasNoTemporaryService) {
    EXPECT_FALSE(InstallTemporaryService(t_.engine));
    RemoveService(t_.engine);
    EXPECT_TRUE(t_.messages.empty());
}

TEST_F(ToolsTest, AHangingInstallerIsLeftBehindAfterAboutFiveSeconds) {
    WriteStandInTool(bin_ + "instsvc", "[ \"$1\" = stop ] && exec sleep 600\nexit 0");
    const auto start = Clock::now();
    RemoveService(t_.engine);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 5s);
    EXPECT_LT(elapsed, 9s);
    const auto calls = StandInCalls(bin_ + "instsvc");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].arguments, Arguments{"remove"});
}

TEST_F(ToolsTest, RunAndWaitTellsWhetherTheProgramStarted) {
    WriteStandInTool(bin_ + "instsvc", "");
    EXPECT_TRUE(RunAndWait(bin_ + "instsvc", "install"));
    EXPECT_FALSE(RunAndWait(bin_ + "missing", "install"));
    EXPECT_EQ(StandInCalls(bin_ + "instsvc").at(0).arguments, Arguments{"install"});
}

TEST_F(ToolsTest, CheckDatabaseSweepsThroughTheKitsServerAndDoesNotRepair) {
    UsePeopleDatabase();
    WriteStandInTool(bin_ + "gfix", "");
    WriteStandInTool(bin_ + "instsvc", "");
    t_.engine.CheckDatabase(database_);
    const auto calls = StandInCalls(bin_ + "gfix");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, (Arguments{"-sweep", "-user", "SYSDBA", "localhost:" + database_}));
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseValidationProcess)), 1);
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseNULLCheckProcess)), 1) << "the data check follows";
}

// A copy the run restored a moment ago, or one whose every transaction committed, is neither swept nor
// repaired. An older kit's restore may have let a NULL into a NOT NULL column: its copy's data is checked all
// the same; Firebird 3.0's restore lets none in.
TEST_F(ToolsTest, CheckDatabaseLeavesTheSweepOutWhereThereIsNothingToSweep) {
    UsePeopleDatabase();
    WriteStandInTool(bin_ + "gfix", "");
    WriteStandInTool(bin_ + "instsvc", "");
    t_.engine.CheckDatabase(database_, kx::WorkCopyOrigin::CopyAllCommitted);
    t_.engine.CheckDatabase(database_, kx::WorkCopyOrigin::RestoredByThisRun);
    EXPECT_TRUE(StandInCalls(bin_ + "gfix").empty());
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseValidationProcess)), 0);
    EXPECT_EQ(t_.CountLoggedSteps(kx::GetAddedText(kx::AddedText::SweepLeftOut)), 1);
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseNULLCheckProcess)), 2);

    t_.engine.ServerKind = skFirebird30;
    t_.engine.CheckDatabase(database_, kx::WorkCopyOrigin::RestoredByThisRun);
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseNULLCheckProcess)), 2);
}

TEST_F(ToolsTest, CheckDatabaseRepairsThroughTheServiceWhenTheKitHasNoGfix) {
    UsePeopleDatabase();
    std::filesystem::remove(kit_ + "gfix");
    t_.engine.CheckDatabase(database_);
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseValidationProcess)), 2)
        << "the sweep's line and the repair's";
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseNULLCheckProcess)), 1);
    EXPECT_EQ(kxtest::ReadPeople(t_.engine, database_), kxtest::SamplePeople());
}

// The repair prints nothing while it runs: the stop is seen all the same.
TEST_F(ToolsTest, AStopDuringARepairThroughTheServiceIsHonoured) {
    UsePeopleDatabase();
    std::filesystem::remove(kit_ + "gfix");
    t_.engine.OnStopCheck = [] { return true; };
    kxtest::MessageOfThrown<EkxInterruptConvertProcess>([&] { t_.engine.CheckDatabase(database_); });
    EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
    EXPECT_EQ(kxtest::ReadPeople(t_.engine, database_), kxtest::SamplePeople());
}

TEST_F(ToolsTest, AFailedRepairInterruptsTheConversion) {
    t_.directory.CopyFirebird30Kit(skFirebird15);
    std::filesystem::remove(kit_ + "gfix");
    kxtest::WriteFile(database_, std::string(8192, 'x'));
    const std::string message =
        kxtest::MessageOfThrown<EkxInterruptConvertProcess>([&] { t_.engine.CheckDatabase(database_); });
    EXPECT_TRUE(message.starts_with(Text(lsDatabaseValidationProcessError) + "\r\n")) << message;
    EXPECT_EQ(t_.engine.LoadedServerKind(), skUnknown);
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseNULLCheckProcess)), 0);
}

// The real 2.5 kit is embedded only: no server of its own to reach, so its gfix sweeps the file itself. A
// sweep that happened moves the oldest interesting transaction past every transaction before it.
TEST(Firebird25ToolsTest, TheEmbedded25KitsGfixSweepsTheFileItself) {
    KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25"));
    kxtest::EngineUnderTest t;
    const kxtest::ScopedEnvironmentVariable password{"MORVANE_PASSWORD", kxtest::kFirebird25Password};
    const std::string kit = kxtest::CopyFirebird25Kit(t.directory.Path());
    const std::string database = t.directory.File("swept.fdb");
    const std::string script = t.directory.File("make.sql");
    kxtest::WriteFile(script, "CREATE DATABASE '" + database +
                                  "';\nCREATE TABLE T (I INTEGER);\nCOMMIT;\n"
                                  "INSERT INTO T VALUES (1);\nCOMMIT;\nDELETE FROM T;\nCOMMIT;\n");
    kxtest::RunFirebird25Tool(kit, "isql", {"-q", "-b", "-i", script});
    const auto before = kx::ReadDatabaseHeader(database);
    ASSERT_TRUE(before.has_value());
    ASSERT_LT(before->oldestTransaction, before->nextTransaction);
    t.engine.ServerKind = skFirebird25;
    // As the check loads it: the kit's lock directory reaches its gfix.
    t.engine.LoadIBClient(skFirebird25);
    EXPECT_TRUE(t.engine.SweepDatabase(database, false));
    t.engine.UnloadIBServer();
    EXPECT_GE(kx::ReadDatabaseHeader(database)->oldestTransaction, before->nextTransaction);
}

TEST_F(ToolsTest, CheckDatabaseWithFirebird30NeverRepairs) {
    UsePeopleDatabase();
    std::filesystem::remove(t_.directory.KitDirectory(skFirebird30) + "gfix");
    t_.engine.ServerKind = skFirebird30;
    t_.engine.CheckDatabase(database_);
    // Its one sweep is no second attempt.
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseValidationProcess)), 1);
    EXPECT_EQ(t_.CountLoggedSteps(Text(lsDatabaseValidationProcess) + ". " +
                                  kx::GetAddedText(kx::AddedText::SecondAttempt)),
              0);
}

}  // namespace
