// Whole conversions by the real program with the Firebird 3.0 kit: the result, the kept source, the work
// files, the engine's question, failures and stop requests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "firebird/kxDatabaseHeader.h"
#include "platform/kxFileSystem.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxRecordingConsole.h"
#include "support/kxStandInTools.h"
#include "support/kxTmpfsMount.h"

namespace {

using kxtest::MorvaneRunOptions;
using kxtest::MorvaneRunResult;

constexpr const char* kPrompt = " MRV> ";
constexpr int kRows = 40;

class ConversionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { program_ = std::make_unique<kxtest::MorvaneProgramDirectory>(); }
    static void TearDownTestSuite() { program_.reset(); }

    void SetUp() override {
        source_ = work_.File("main.fdb");
        kxtest::CreateDatabase(Kit(), source_, kRows);
        original_ = kxtest::ReadFile(source_);
    }

    static std::string Kit() { return program_->KitDirectory(); }
    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }
    static std::string PromptLine(const std::string& text) { return kPrompt + text; }
    static MorvaneRunResult Run(std::vector<std::string> arguments, std::string input = "\n") {
        MorvaneRunOptions options;
        options.arguments = std::move(arguments);
        options.input = std::move(input);
        return program_->Run(options);
    }
    static bool HasLine(const MorvaneRunResult& result, const std::string& line) {
        for (const auto& candidate : result.OutputLines()) {
            if (candidate == line) return true;
        }
        return false;
    }
    static bool HasLineEndingWith(const MorvaneRunResult& result, const std::string& end) {
        for (const auto& candidate : result.OutputLines()) {
            if (candidate.ends_with(end)) return true;
        }
        return false;
    }
    // The report's first line is "time: message" or, without a message, "time: interrupted".
    static bool Interrupted(const MorvaneRunResult& result) {
        const std::string interrupted = Text(lsProcessInterruptedEnd);
        for (const auto& line : result.OutputLines()) {
            if (line == PromptLine(interrupted) || line.ends_with(": " + interrupted)) return true;
        }
        return false;
    }
    static int PageSizeOf(const std::string& database) { return kx::ReadDatabaseHeader(database)->pageSize; }

    std::string WorkCopy() const { return work_.File("main_CONVERT_COPY.gdb"); }
    std::string WorkBackup() const { return work_.File("main_CONVERT_BACKUP.gbk"); }

    // Failed or stopped: the source is where it was and as it was, and no work file is left.
    void ExpectSourceKeptAndWorkFilesGone() const {
        EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_)));
        EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
        EXPECT_FALSE(std::filesystem::exists(WorkBackup()));
        EXPECT_FALSE(std::filesystem::exists(source_ + ".bak"));
    }
    void ExpectConverted(const std::string& result, int pageSize) const {
        EXPECT_EQ(kxtest::OdsVersion(Kit(), result), "12.0");
        EXPECT_EQ(kxtest::CountRows(Kit(), result), kRows);
        EXPECT_EQ(PageSizeOf(result), pageSize);
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
    std::string source_;
    std::string original_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> ConversionTest::program_;

TEST_F(ConversionTest, ADatabaseIsConvertedInItsPlaceAndTheSourceKeptBesideIt) {
    const MorvaneRunResult result = Run({"/DB", source_, "/S", "/PAGE", "16384", "/BUFF", "500"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const auto lines = result.OutputLines();
    ASSERT_GE(lines.size(), 6u) << result.output;
    // Started with /S and fed by no terminal, the run asks for no key at its end: the verdict is its last
    // line.
    const std::vector<std::string> report(lines.end() - 6, lines.end());
    EXPECT_TRUE(report[0].ends_with(": " + Text(lsProcessSuccessfullEnd))) << report[0];
    EXPECT_EQ(report[1], PromptLine(Text(lsOriginalDatabaseNameFinalMessage)));
    EXPECT_EQ(report[2], PromptLine("  " + source_ + ".bak"));
    EXPECT_EQ(report[3], PromptLine(Text(lsNewDatabaseNameFinalMessage)));
    EXPECT_EQ(report[4], PromptLine("  " + source_));
    EXPECT_EQ(report[5], PromptLine(source_ + ": " + program_->Text(kx::AddedText::VerdictConverted)));
    for (const auto& line : lines) EXPECT_TRUE(line.starts_with(kPrompt)) << line;

    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_ + ".bak")));
    ExpectConverted(source_, 16384);
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
    EXPECT_FALSE(std::filesystem::exists(WorkBackup()));
    // The report gives when each step began: after the one before it ended.
    const nlohmann::json steps = nlohmann::json::parse(kxtest::ReadFile(source_ + ".report.json"))["steps"];
    ASSERT_GT(steps.size(), 5u);
    double ended = 0;
    for (const auto& step : steps) {
        EXPECT_GE(step["started"].get<double>(), ended - 1e-6) << step.dump();
        ended = step["started"].get<double>() + step["seconds"].get<double>();
    }
}

// The work copy runs without forced writes (it is thrown away on any failure); the result writes as the
// source did, though the restore turns forced writes on.
TEST_F(ConversionTest, TheResultWritesAsTheSourceDid) {
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced);
        for (const char* end : {"", ".bak", ".report.json"}) std::filesystem::remove(source_ + end);
        kxtest::CreateDatabase(Kit(), source_, kRows);
        if (!forced) kxtest::RunFirebirdTool(Kit(), "gfix", {"-write", "async", source_});
        const std::string original = kxtest::ReadFile(source_);
        const MorvaneRunResult result = Run({"/DB", source_, "/S"});
        ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
        EXPECT_EQ(kx::ReadDatabaseHeader(source_)->forcedWrites, forced);
        EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source_ + ".bak")));
        EXPECT_EQ(kx::ReadDatabaseHeader(source_ + ".bak")->forcedWrites, forced);
        ExpectConverted(source_, 8192);
    }
}

// On a terminal the copy's progress is one line written over as it goes and kept at the end; output that is
// kept (a pipe) gets no such line for a copy of a few seconds.
// A database the server's account owns and alone may read: a result owned by whoever converted it would
// be closed to the server, or open to everybody.
TEST_F(ConversionTest, TheResultTakesTheSourcesOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
    constexpr uid_t kOwner = 4242;
    constexpr gid_t kGroup = 4343;
    ASSERT_EQ(::chown(source_.c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(::chmod(source_.c_str(), 0600), 0);
    const MorvaneRunResult result = Run({"/DB", source_, "/S"});
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    for (const std::string& file : {source_, source_ + ".bak"}) {
        SCOPED_TRACE(file);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, kOwner);
        EXPECT_EQ(info.st_gid, kGroup);
        EXPECT_EQ(info.st_mode & 07777U, 0600U);
    }
    ExpectConverted(source_, 8192);
}

TEST_F(ConversionTest, OnATerminalTheCopyIsOneLineWrittenOverAsItGoes) {
    kxtest::GrowDatabase(Kit(), source_, std::int64_t{8} << 20);
    const std::int64_t megabytes = kx::fs::FileSize(source_) >> 20;
    const auto copied = [](std::int64_t done, std::int64_t total) {
        return kPrompt + kx::Format(program_->Text(kx::AddedText::CopiedSoFar), {done, total});
    };
    MorvaneRunOptions options;
    // script gives the program a terminal of its own; the terminal ends each line with CR LF.
    options.arguments = {"-qec", "'" + program_->Binary() + "' /DB '" + source_ + "' /S", "/dev/null"};
    options.input = "\n";
    const MorvaneRunResult onTerminal = kxtest::RunProgram("/usr/bin/script", options);
    ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.output;
    EXPECT_NE(onTerminal.output.find("\r" + copied(0, megabytes) + "\r"), std::string::npos)
        << onTerminal.output;
    EXPECT_NE(onTerminal.output.find("\r" + copied(megabytes, megabytes) + "\r\n"), std::string::npos)
        << onTerminal.output;

    std::filesystem::remove(source_ + ".bak");
    const MorvaneRunResult onPipe = Run({"/DB", source_, "/S"});
    ASSERT_EQ(onPipe.exitCode, 0) << onPipe.errors;
    EXPECT_EQ(onPipe.output.find(copied(0, megabytes)), std::string::npos) << onPipe.output;
}

// The backup goes straight into a restore by the kit's gbak beside it; when that restore fails, it is done
// again from a backup file, and nothing is lost.
TEST_F(ConversionTest, AStreamedRestoreThatFailsIsDoneAgainFromABackupFile) {
    const std::string gbak = Kit() + "gbak";
    const std::string saved = work_.File("gbak.saved");
    std::filesystem::rename(gbak, saved);
    kxtest::WriteStandInTool(gbak, "echo 'gbak: ERROR:stand-in restore refused'; exit 1");
    const MorvaneRunResult result = Run({"/DB", source_, "/S"});
    std::filesystem::remove(gbak);
    std::filesystem::rename(saved, gbak);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_TRUE(HasLine(result, PromptLine("gbak: ERROR:stand-in restore refused"))) << result.output;
    EXPECT_TRUE(HasLineEndingWith(result, ": " + program_->Text(kx::AddedText::RestoreFromAFile)))
        << result.output;
    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_ + ".bak")));
    ExpectConverted(source_, 8192);
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
    EXPECT_FALSE(std::filesystem::exists(WorkBackup()));
    EXPECT_FALSE(std::filesystem::exists(work_.File("main_CONVERT_COPY_1.gdb")));
}

TEST_F(ConversionTest, TheEnginesQuestionIsAnsweredOnTheConsole) {
    // A smaller page size makes the restore report a line, and the conversion asks whether to go on.
    const std::string question = PromptLine(Text(lsContinueConvertingQuestion) + " ");
    const MorvaneRunResult declined = Run({"/DB", source_, "/S", "/PAGE", "1024"}, "n\n\n");
    EXPECT_EQ(declined.exitCode, 2);
    EXPECT_TRUE(HasLine(declined, question)) << declined.output;
    EXPECT_TRUE(Interrupted(declined)) << declined.output;
    ExpectSourceKeptAndWorkFilesGone();

    const MorvaneRunResult accepted = Run({"/DB", source_, "/S", "/PAGE", "1024"}, " y \n\n");
    EXPECT_EQ(accepted.exitCode, 0);
    EXPECT_TRUE(HasLine(accepted, question)) << accepted.output;
    ExpectConverted(source_, 4096);
}

TEST_F(ConversionTest, ATakenKeptNameMakesTheSourceTakeTheFirstFreeOne) {
    kxtest::WriteFile(source_ + ".bak", "taken");
    const MorvaneRunResult result = Run({"/DB", source_, "/S"});
    EXPECT_EQ(result.exitCode, 0);
    const std::string kept = work_.File("main.fdb_1.bak");
    EXPECT_TRUE(HasLine(result, PromptLine("  " + kept))) << result.output;
    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(kept)));
    EXPECT_EQ(kxtest::ReadFile(source_ + ".bak"), "taken");
    ExpectConverted(source_, 8192);
}

TEST_F(ConversionTest, WhenNoKeptNameIsFreeNothingIsSwappedAndTheRunFails) {
    std::vector<std::string> taken{source_ + ".bak"};
    for (int number = 1; number <= 100; ++number)
        taken.push_back(work_.File("main.fdb_" + std::to_string(number) + ".bak"));
    for (const std::string& file : taken) kxtest::WriteFile(file, "taken");
    const MorvaneRunResult result = Run({"/DB", source_, "/S"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(HasLineEndingWith(result, "Every free name beside \"" + source_ + ".bak\" is taken"))
        << result.output;
    EXPECT_TRUE(Interrupted(result)) << result.output;
    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_)));
    for (const std::string& file : taken) EXPECT_EQ(kxtest::ReadFile(file), "taken");
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
    EXPECT_FALSE(std::filesystem::exists(WorkBackup()));
}

TEST_F(ConversionTest, FilesAtTheWorkNamesAreLeftAsTheyAreAndNamed) {
    kxtest::WriteFile(WorkCopy(), "mine");
    kxtest::WriteFile(work_.File("target"), "target");
    std::filesystem::create_symlink(work_.File("target"), WorkBackup());
    const MorvaneRunResult result = Run({"/DB", source_, "/S"});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const std::string& found : {WorkCopy(), WorkBackup()}) {
        EXPECT_TRUE(
            HasLine(result, PromptLine(kx::Format(program_->Text(kx::AddedText::FoundAndKept), {found}))))
            << result.output;
    }
    EXPECT_TRUE(HasLine(
        result, PromptLine("  " + Text(lsTempDatabaseName) + " " + work_.File("main_CONVERT_COPY_1.gdb"))))
        << result.output;
    EXPECT_EQ(kxtest::ReadFile(WorkCopy()), "mine");
    EXPECT_EQ(kxtest::ReadFile(work_.File("target")), "target");
    EXPECT_TRUE(std::filesystem::is_symlink(WorkBackup()));
    ExpectConverted(source_, 8192);
    EXPECT_FALSE(std::filesystem::exists(work_.File("main_CONVERT_COPY_1.gdb")));
    EXPECT_FALSE(std::filesystem::exists(work_.File("main_CONVERT_BACKUP_1.gbk")));
}

TEST_F(ConversionTest, ASecondConversionOfABackupKeepsTheFirstResult) {
    const std::string backup = work_.File("base.gbk");
    kxtest::PlainBackup(Kit(), source_, backup);
    std::vector<std::string> results;
    for (int run = 0; run < 2; ++run) {
        const MorvaneRunResult result = Run({"/DB", backup, "/S"});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        const auto lines = result.OutputLines();
        ASSERT_GE(lines.size(), 3u);
        results.push_back(lines[lines.size() - 2].substr(std::string(kPrompt).size() + 2));
    }
    EXPECT_EQ(results, (std::vector<std::string>{work_.File("base_CONVERT_COPY.gdb"),
                                                 work_.File("base_CONVERT_COPY_1.gdb")}));
    for (const std::string& converted : results) ExpectConverted(converted, 8192);
}

TEST_F(ConversionTest, AnEngineThatOpensDatabasesAloneCannotOpenTheSourceWhileItIsConverted) {
    // A SuperServer's engine, as Firebird 3.0's default has it.
    const kxtest::TempDir super;
    const std::string superKit = kxtest::MakeFirebirdKit(super.Path() + "bin");
    MorvaneRunOptions options;
    options.arguments = {"/DB", source_, "/S"};
    options.input = "\n";
    const std::string copying = Text(lsDatabaseFileCopyingProcess);
    options.actWhen = [&](const std::string& output) { return output.find(copying) != std::string::npos; };
    std::string refusal;
    options.action = [&] {
        try {
            kxtest::GrowDatabase(superKit, source_,
                                 static_cast<std::int64_t>(std::filesystem::file_size(source_)) + 1);
        } catch (const std::exception& e) {
            refusal = e.what();
        }
    };
    const MorvaneRunResult result = program_->Run(options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(refusal.find("Database already opened with engine instance"), std::string::npos) << refusal;
    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_ + ".bak")));
    ExpectConverted(source_, 8192);
}

TEST_F(ConversionTest, ARowCommittedToTheSourceDuringTheConversionFailsItAndNothingIsSwapped) {
    // A Classic server shares the database with other processes, and so gets past the hold.
    const kxtest::TempDir classic;
    const std::string classicKit = kxtest::MakeFirebirdKit(classic.Path() + "bin");
    std::ofstream(classicKit + "firebird.conf", std::ios::app) << "ServerMode = Classic\n";
    MorvaneRunOptions options;
    options.arguments = {"/DB", source_, "/S"};
    options.input = "\n";
    const std::string copying = Text(lsDatabaseFileCopyingProcess);
    options.actWhen = [&](const std::string& output) { return output.find(copying) != std::string::npos; };
    options.action = [&] {
        kxtest::GrowDatabase(classicKit, source_,
                             static_cast<std::int64_t>(std::filesystem::file_size(source_)) + 1);
    };
    const MorvaneRunResult result = program_->Run(options);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(
        HasLineEndingWith(result, kx::Format(program_->Text(kx::AddedText::SourceChanged), {source_})))
        << result.output;
    EXPECT_GT(kxtest::CountRows(Kit(), source_), kRows);
    EXPECT_FALSE(std::filesystem::exists(source_ + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
    EXPECT_FALSE(std::filesystem::exists(WorkBackup()));
}

TEST_F(ConversionTest, ASecondRunOnTheSameSourceIsRefusedAtOnce) {
    const kxtest::KitProgramDirectory firstRunsDirectory;
    kxtest::RecordingConsole console;
    console.switches["DB"] = source_;
    TkxMorvaneController first(console);
    first.ReadSettings();
    const MorvaneRunResult second = Run({"/DB", source_, "/S"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.errors, kx::Format(program_->Text(kx::AddedText::SourceInUse), {source_}) + "\n");
    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_)));
    EXPECT_FALSE(std::filesystem::exists(WorkCopy()));
}

TEST_F(ConversionTest, AWorkFileNameTakenAfterItWasChosenMovesOnToTheNextFreeOne) {
    const kxtest::KitProgramDirectory directory;
    const kxtest::ScopedEnvironmentVariable password("MORVANE_PASSWORD", kxtest::kTestPassword);
    kxtest::ScriptedAnswers answers;
    kxtest::RecordingConsole console;
    console.switches["DB"] = source_;
    console.switches["S"] = "";
    TkxMorvaneController controller(console);
    controller.ReadSettings();
    controller.PrepareConversion();
    // Another run, of main.gdb beside it, chose the same name and took it first.
    kxtest::WriteFile(WorkCopy(), "another run's");
    controller.StartConversion();
    EXPECT_TRUE(controller.Succeeded);
    const std::string taken = kx::Format(kx::GetAddedText(kx::AddedText::WorkFileNameTaken),
                                         {WorkCopy(), work_.File("main_CONVERT_COPY_1.gdb")});
    EXPECT_TRUE(std::any_of(console.lines.begin(), console.lines.end(),
                            [&](const std::string& line) { return line.ends_with(taken); }));
    EXPECT_EQ(kxtest::ReadFile(WorkCopy()), "another run's");
    EXPECT_FALSE(std::filesystem::exists(work_.File("main_CONVERT_COPY_1.gdb")));
    ExpectConverted(source_, 8192);
}

TEST_F(ConversionTest, ADatabaseAndABackupUnderANonAsciiPathAreConverted) {
    const std::string folder = work_.File("Бази даних/");
    std::filesystem::create_directory(folder);
    const std::string source = folder + "облік.fdb";
    const std::string backup = folder + "облік.gbk";
    kxtest::PlainBackup(Kit(), source_, work_.File("main.gbk"));
    std::filesystem::rename(work_.File("main.gbk"), backup);
    std::filesystem::rename(source_, source);
    // The plain backup may have collected garbage in the source: the source is what it left.
    const std::string original = kxtest::ReadFile(source);
    // The locale of a service or a cron job, where nobody chose one.
    MorvaneRunOptions options;
    options.input = "\n";
    options.environment = {{"LC_ALL", "C"}};
    for (const std::string& converted : {source, backup}) {
        SCOPED_TRACE(converted);
        options.arguments = {"/DB", converted, "/S"};
        const MorvaneRunResult result = program_->Run(options);
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    }
    EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source + ".bak")));
    // This test runs in the plain locale too: its own engine takes ASCII names only.
    for (const std::string& converted : {source, folder + "облік_CONVERT_COPY.gdb"}) {
        std::filesystem::rename(converted, work_.File("converted.fdb"));
        ExpectConverted(work_.File("converted.fdb"), 8192);
    }
}

TEST_F(ConversionTest, ACopiedProgramDirectoryLoadsItsOwnEngine) {
    kxtest::TempDir copy;
    std::filesystem::copy(program_->Path(), copy.Path(), std::filesystem::copy_options::recursive);
    const std::string kit = copy.File("FB/fb30/");
    // Where the copied kit's engine was, nothing is any more.
    kxtest::WriteFile(kit + "plugins.conf",
                      "Plugin = Engine12 {\n\tModule = /gone/plugins/libEngine12.so\n}\n");
    MorvaneRunOptions options;
    options.arguments = {"/DB", source_, "/S"};
    options.input = "\n";
    const MorvaneRunResult result = kxtest::RunProgram(copy.File("morvane"), options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(kxtest::ReadFile(kit + "plugins.conf"),
              "Plugin = Engine12 {\n\tModule = " + kit + "plugins/libEngine12.so\n}\n");
    ExpectConverted(source_, 8192);
}

TEST_F(ConversionTest, AFailedStepLeavesTheSourceAndRemovesTheWorkFiles) {
    kxtest::TmpfsMount readOnly(work_.File("ro"), "8m");
    if (!readOnly.Mounted() || !readOnly.MakeReadOnly()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const MorvaneRunResult result = Run({"/DB", source_, "/S", "/BACKUP", work_.File("ro/b.gbk")});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(HasLine(result, PromptLine(Text(lsProcessInterruptedEnd)))) << result.output;
    EXPECT_TRUE(HasLine(result, PromptLine(Text(lsOriginalDatabaseNameInterruptMessage))));
    EXPECT_TRUE(HasLine(result, PromptLine("  " + source_)));
    ExpectSourceKeptAndWorkFilesGone();
}

TEST_F(ConversionTest, AStopRequestEndsTheConversionWithTheInterruptionReport) {
    for (const int interrupts : {1, 2}) {
        SCOPED_TRACE(interrupts);
        MorvaneRunOptions options;
        options.arguments = {"/DB", source_, "/S"};
        options.input = "\n";
        options.interrupts = interrupts;
        const std::string copying = Text(lsDatabaseFileCopyingProcess);
        options.interruptWhen = [&](const std::string& output) {
            return output.find(copying) != std::string::npos;
        };
        const MorvaneRunResult result = program_->Run(options);
        EXPECT_TRUE(result.interrupted);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(Interrupted(result)) << result.output;
        EXPECT_FALSE(HasLine(result, PromptLine(Text(lsNewDatabaseNameFinalMessage))));
        EXPECT_FALSE(HasLine(result, PromptLine(Text(lsPressAnyButton) + " ")));
        ExpectSourceKeptAndWorkFilesGone();
    }
}

TEST_F(ConversionTest, AStopDuringARestoreShowingItsProgressEndsTheRestoreItself) {
    // Enough records that the restore runs for seconds and shows where it is meanwhile.
    constexpr int kManyRows = 4000000;
    const std::string big = work_.File("big.fdb");
    kxtest::CreateDatabase(Kit(), big);
    kxtest::AddNarrowTable(Kit(), big, kManyRows);
    const std::string backup = work_.File("big.gbk");
    kxtest::PlainBackup(Kit(), big, backup);
    std::filesystem::remove(big);
    const auto backupSize = std::filesystem::file_size(backup);
    MorvaneRunOptions options;
    options.arguments = {"/DB", backup, "/S"};
    options.input = "\n";
    options.interruptWhen = [](const std::string& output) {
        return output.find(":   N: ") != std::string::npos &&
               output.find(" records restored") != std::string::npos;
    };
    const MorvaneRunResult result = program_->Run(options);
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_TRUE(Interrupted(result)) << result.output;
    // The restore itself ended unfinished: a stop heard only after it would have let it finish.
    const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(backup + ".report.json"));
    ASSERT_EQ(report["steps"].size(), 1u) << report.dump();
    EXPECT_EQ(report["steps"][0]["name"], "restore of the backup");
    EXPECT_EQ(report["steps"][0]["finished"], false);
    EXPECT_EQ(std::filesystem::file_size(backup), backupSize);
    EXPECT_FALSE(std::filesystem::exists(work_.File("big_CONVERT_COPY.gdb")));
}

TEST_F(ConversionTest, ABackupIsRestoredIntoTheWorkCopyWhichIsTheResult) {
    const std::string backup = work_.File("main.gbk");
    kxtest::RunFirebirdTool(Kit(), "gbak", {"-b", source_, backup});
    const std::string backupBytes = kxtest::ReadFile(backup);
    const MorvaneRunResult result = Run({"/DB", backup, "/S"});
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    const auto lines = result.OutputLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3], PromptLine(Text(lsNewDatabaseNameFinalMessage)));
    EXPECT_EQ(lines[lines.size() - 2], PromptLine("  " + work_.File("main_CONVERT_COPY.gdb")));
    EXPECT_EQ(lines.back(), PromptLine(backup + ": " + program_->Text(kx::AddedText::VerdictConverted)));
    ExpectConverted(work_.File("main_CONVERT_COPY.gdb"), 8192);
    EXPECT_EQ(kxtest::ReadFile(backup), backupBytes);
    EXPECT_FALSE(std::filesystem::exists(work_.File("main_CONVERT_BACKUP.gbk")));
    // Firebird 3.0 restored it: the work copy has the new structure, and no second backup and restore make it
    // again.
    const nlohmann::json report =
        nlohmann::json::parse(kxtest::ReadFile(work_.File("main_CONVERT_COPY.gdb.report.json")));
    std::vector<std::string> steps;
    for (const auto& step : report["steps"]) steps.push_back(step["name"]);
    EXPECT_EQ(steps, (std::vector<std::string>{"restore of the backup", "inventory", "check", "work table",
                                               "metadata pass before the backup", "BLOB conversion",
                                               "metadata pass after the restore", "work table drop",
                                               "verification", "swap"}));
}

TEST_F(ConversionTest, ABackupNoKitCanRestoreIsTriedWithEachPresentKitAndLeftUnchanged) {
    const std::string backup = work_.File("broken.gbk");
    kxtest::WriteFile(backup, std::string(20000, 'z'));
    // The 2.0 kit is there (the 3.0 kit under its name), the InterBase/Yaffil kit is not.
    const std::string kit20 = program_->Path() + "FB/fb20";
    std::filesystem::copy(
        Kit(), kit20,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    const MorvaneRunResult result = Run({"/DB", backup, "/S"});
    std::filesystem::remove_all(kit20);
    EXPECT_EQ(result.exitCode, 2);
    const std::string restoreError = PromptLine(Text(lsDatabaseRestoreProcessError));
    std::vector<std::string> attempts;  // the attempt lines and the error lines, in order
    for (const auto& line : result.OutputLines()) {
        if (line == restoreError) attempts.push_back("error");
        if (line.find(Text(lsRestoreWithServer)) != std::string::npos)
            attempts.push_back(line.substr(line.rfind(' ')));
    }
    EXPECT_EQ(attempts, (std::vector<std::string>{" 2.0", "error", " 3.0", "error"}));
    EXPECT_TRUE(HasLine(result, PromptLine(Text(lsOriginalBackupNameInterruptMessage))));
    EXPECT_EQ(kxtest::ReadFile(backup), std::string(20000, 'z'));
}

}  // namespace
