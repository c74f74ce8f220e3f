// Faults injected at each step of a whole conversion run in this process: a failing tool, a failing service
// call, a full disk and a stop request. Each must leave the source as it was under its own name, remove both
// work files, and end with the interruption report right after the failed step's own line.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "control/kxMorvaneController_unit.h"
#include "firebird/kxDatabaseHeader.h"
#include "platform/kxFileSystem.h"
#include "support/kxExfatMount.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxRecordingConsole.h"
#include "support/kxStandInTools.h"
#include "support/kxTmpfsMount.h"

namespace {

using kxtest::kStopThenHang;
using Lines = std::vector<std::string>;

// The engine's fixed line at the start of the BLOB conversion.
// What gbak prints when a backup is complete.
constexpr char kBackupFinished[] = "echo 'gbak: finishing'";

// Whether the line begins with the time, as the lines of the steps and the report's first line do.
bool IsTimedLine(const std::string& line) {
    const std::size_t colon = line.find(": ");
    return colon != std::string::npos && colon >= 5 && line.find_first_not_of("0123456789:") == colon + 1;
}

std::string Untimed(const std::string& line) { return line.substr(line.find(": ") + 2); }

class ConversionFaultTest;

// A text the program shows: a localized one, an added one up to its first value, or a fixed one of the
// engine's.
struct Shown {
    TkxLocalizedStringID id = lsEmptyLocalizedEntry;
    const char* fixed = "";
    std::optional<kx::AddedText> added = std::nullopt;
    std::string Text() const {
        if (added) {
            const std::string text = kx::GetAddedText(*added);
            return text.substr(0, text.find('%'));
        }
        return id == lsEmptyLocalizedEntry ? fixed : GetLocalizedString(id);
    }
};

struct FaultCase {
    const char* name;
    // The work copy is handled with the source's own 3.0 kit, or with the old 1.5 kit and its tools.
    bool oldKitRoad;
    std::function<void(ConversionFaultTest&)> inject;
    // The running step's line, the last one with a time before the report.
    Shown stepLine;
    // How the report's message begins; empty for the report without a message.
    Shown failure;
    // The source is a database of Firebird 2.5, worked on with the real 2.5 kit.
    bool real25Road = false;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class ConversionFaultTest : public testing::TestWithParam<FaultCase> {
public:
    std::string KitTool(TkxServerKind kind, const std::string& name) const {
        return directory_.KitDirectory(kind) + name;
    }
    std::string Work(const std::string& name) const { return work_.File(name); }
    // Puts the source on a file system too small for its copy beside it.
    void PutSourceOnAFullDisk() {
        const auto size = std::filesystem::file_size(source_);
        MountScratch(Work("disk"), std::to_string(size / 1024 + 16) + "k");
        const std::string moved = Work("disk/main.fdb");
        std::filesystem::copy_file(source_, moved);
        std::filesystem::remove(source_);
        source_ = moved;
    }
    // The backup work file goes to a file system with no room left.
    void PutBackupOnAFullDisk() {
        MountScratch(Work("disk"), "64k");
        std::ofstream filler(Work("disk/filler"), std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
        }
        console_.switches["BACKUP"] = Work("disk/main.gbk");
    }
    // Both gbak of the old kit (the first backup attempt takes the one at the root, the second the one in
    // bin/).
    void WriteOldKitGbak(const std::string& body) const {
        for (const char* gbak : {"gbak", "bin/gbak"})
            kxtest::WriteStandInTool(KitTool(skFirebird15, gbak), body);
    }
    // A kit's tool may be a link to the system's program: the link goes, and a file that is no program comes.
    void ReplaceWithNoProgram(const std::string& tool) {
        std::filesystem::remove(tool);
        kxtest::WriteFile(tool, "not a program");
    }
    // The Firebird 3.0 kit's gbak cannot start: the backup streamed into it fails on the restore side, and
    // the conversion goes on through a backup file.
    void BreakTheStreamedRestore() { ReplaceWithNoProgram(KitTool(skFirebird30, "gbak")); }
    // Puts the source on a file system without hard links, where it is kept as a copy at the swap.
    void PutSourceWhereNoLinkCanBeMade() {
        exfat_ = std::make_unique<kxtest::ExfatMount>(Work("exfat"), 16);
        if (!exfat_->Mounted()) GTEST_SKIP() << "mounting an exFAT image needs root and exfat-fuse";
        const std::string moved = Work("exfat/main.fdb");
        std::filesystem::copy_file(source_, moved);
        std::filesystem::remove(source_);
        source_ = moved;
    }
    // A source in which every transaction committed is not swept.
    void LeaveSomethingToSweep() const {
        kxtest::LeaveADeadTransaction(directory_.KitDirectory(skFirebird30), source_);
    }
    // Fills the file system of the source up.
    void FillTheSourcesDisk() const {
        std::ofstream filler(kx::fs::ExtractFileDir(source_) + "filler", std::ios::binary);
        const std::string block(65536, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
        }
    }
    // Zeroes the work copy past its header page when the step's line is shown: nothing in it can be read.
    void DamageTheWorkCopyAt(const Shown& step) {
        console_.onProgressLine = [this, stepText = step.Text()](const std::string& line) {
            if (!IsTimedLine(line) || !Untimed(line).starts_with(stepText)) return;
            const std::string copy = WorkCopy();
            const auto size = std::filesystem::file_size(copy);
            const auto pageSize = static_cast<std::uintmax_t>(kx::ReadDatabaseHeader(copy)->pageSize);
            std::fstream file(copy, std::ios::binary | std::ios::in | std::ios::out);
            file.seekp(static_cast<std::streamoff>(pageSize));
            const std::string zeros(size - pageSize, '\0');
            file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
        };
    }
    // Runs the action at the moment of the final swap.
    void AtSwapPoint(kx::SwapPoint point, std::function<void()> action) {
        atSwapPoint_ = [point, action = std::move(action)](kx::SwapPoint reached) {
            if (reached == point) action();
        };
    }
    std::string WorkCopy() { return controller_->Engine().CopyName; }
    std::string Source() const { return source_; }
    // Asks for a stop, as Ctrl+C does, when the line that begins the step is shown.
    void StopAt(const Shown& step) {
        console_.onProgressLine = [stepText = step.Text()](const std::string& line) {
            if (IsTimedLine(line) && Untimed(line).starts_with(stepText)) std::raise(SIGINT);
        };
    }

protected:
    void SetUp() override {
        std::filesystem::copy(kxtest::SourcePath("DefData"), directory_.File("DefData"));
        kxtest::CreatePeopleDatabase(directory_.KitDirectory(skFirebird30), source_, kxtest::SamplePeople());
    }

    // The real 2.5 kit, checking SYSDBA against its own security database, and a database 2.5 made.
    void PrepareReal25Road() {
        kxtest::CopyFirebird25Kit(directory_.Path());
        kxtest::WriteFile(source_, kxtest::ReadFile(kxtest::FixturePath("real/fb25-ods11.2-fbtest25.fdb")));
        password25_.emplace("MORVANE_PASSWORD", kxtest::kFirebird25Password);
    }

    // The 1.5 kit is the 3.0 one under the old name, with tools that check and back up as the old ones do.
    void PrepareOldKitRoad() {
        directory_.CopyFirebird30Kit(skFirebird15);
        for (const char* gfix : {"gfix", "bin/gfix"})
            kxtest::WriteStandInTool(KitTool(skFirebird15, gfix), "");
        WriteOldKitGbak(RealBackupScript());
        directory_.CopyFirebird30Kit(skFirebird25);
    }

    // A backup by the 3.0 kit's gbak of the database the tool is given, which the old tool reaches through
    // "localhost:"; the embedded kit opens it directly.
    std::string RealBackupScript() const {
        return "FIREBIRD='" + directory_.KitDirectory(skFirebird30) + "' '" + KitTool(skFirebird30, "gbak") +
               "' -b \"${3#localhost:}\" \"$4\" && " + kBackupFinished;
    }

    void Convert() {
        console_.switches["DB"] = source_;
        console_.switches["S"] = "";
        controller_.emplace(console_);
        controller_->OnSwapPoint = atSwapPoint_;
        controller_->ReadSettings();
        controller_->PrepareConversion();
        if (GetParam().oldKitRoad) controller_->Engine().SourceServerKind = skFirebird15;
        controller_->StartConversion();
    }

    void MountScratch(const std::string& directory, const std::string& size) {
        mount_ = std::make_unique<kxtest::TmpfsMount>(directory, size);
        if (!mount_->Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    }

    // The index of the report's first line.
    std::size_t ReportLine() const {
        const std::string failure = GetParam().failure.Text();
        const std::string expected = failure.empty() ? GetLocalizedString(lsProcessInterruptedEnd) : failure;
        for (std::size_t i = 0; i < console_.lines.size(); ++i) {
            const std::string& line = console_.lines[i];
            if (IsTimedLine(line) && Untimed(line).starts_with(expected)) return i;
        }
        std::string shown;
        for (const std::string& line : console_.lines) shown += line + "\n";
        ADD_FAILURE() << "no report beginning with: " << expected << "\nin:\n" << shown;
        return console_.lines.size();
    }

    std::string LastStepLineBefore(std::size_t report) const {
        for (std::size_t i = report; i-- > 0;) {
            if (IsTimedLine(console_.lines[i])) return Untimed(console_.lines[i]);
        }
        return "";
    }

    kxtest::StopSignalsCounted stopSignals_;
    kxtest::KitProgramDirectory directory_;
    kxtest::ScopedEnvironmentVariable password_{"MORVANE_PASSWORD", kxtest::kTestPassword};
    std::optional<kxtest::ScopedEnvironmentVariable> password25_;
    kxtest::ScriptedAnswers answers_;
    kxtest::TempDir work_;
    std::string source_ = work_.File("main.fdb");
    std::unique_ptr<kxtest::TmpfsMount> mount_;
    std::unique_ptr<kxtest::ExfatMount> exfat_;
    kxtest::RecordingConsole console_;
    std::optional<TkxMorvaneController> controller_;
    std::function<void(kx::SwapPoint)> atSwapPoint_;
};

TEST_P(ConversionFaultTest, LeavesTheSourceRemovesTheWorkFilesAndReportsTheFailedStep) {
    const FaultCase& fault = GetParam();
    if (fault.oldKitRoad) PrepareOldKitRoad();
    if (fault.real25Road) {
        KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25"));
        KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
        PrepareReal25Road();
    }
    fault.inject(*this);
    if (IsSkipped()) return;
    const std::string original = kxtest::ReadFile(source_);
    Convert();

    EXPECT_FALSE(controller_->Succeeded);
    const std::size_t report = ReportLine();
    ASSERT_LT(report, console_.lines.size());
    EXPECT_TRUE(LastStepLineBefore(report).starts_with(fault.stepLine.Text()))
        << "last step: " << LastStepLineBefore(report);
    Lines rest(console_.lines.begin() + static_cast<std::ptrdiff_t>(report) + 1, console_.lines.end());
    Lines expectedRest{GetLocalizedString(lsOriginalDatabaseNameInterruptMessage), "  " + source_};
    if (!fault.failure.Text().empty())
        expectedRest.insert(expectedRest.begin(), GetLocalizedString(lsProcessInterruptedEnd));
    // The verdict is the last line: stopped, or failed with the report's first line.
    ASSERT_FALSE(rest.empty());
    const std::string verdict =
        source_ + ": " +
        (controller_->StopRequested()
             ? kx::GetAddedText(kx::AddedText::VerdictStopped)
             : kx::Format(kx::GetAddedText(kx::AddedText::VerdictFailed), {fault.failure.Text()}));
    EXPECT_TRUE(rest.back().starts_with(verdict)) << rest.back();
    rest.pop_back();
    EXPECT_EQ(rest, expectedRest);

    EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source_)));
    const TkxMorvane& engine = controller_->Engine();
    EXPECT_FALSE(std::filesystem::exists(engine.CopyName));
    EXPECT_FALSE(std::filesystem::exists(engine.BackupName));
    EXPECT_FALSE(std::filesystem::exists(source_ + ".bak"));
    for (const auto& entry : std::filesystem::directory_iterator(kx::fs::ExtractFileDir(source_))) {
        EXPECT_EQ(entry.path().filename().string().find("_CONVERT_"), std::string::npos) << entry.path();
    }
    for (const std::string& line : console_.lines)
        EXPECT_EQ(line.find(kxtest::kTestPassword), std::string::npos);
    controller_.reset();
}

const FaultCase kFaults[] = {
    {"CopyOntoAFullDisk",
     false,
     [](ConversionFaultTest& t) { t.PutSourceOnAFullDisk(); },
     {lsDatabaseFileCopyingProcess},
     {.fixed = "Cannot copy"}},
    {"StopWhileCopying",
     false,
     [](ConversionFaultTest& t) { t.StopAt({lsDatabaseFileCopyingProcess}); },
     {lsDatabaseFileCopyingProcess},
     {}},
    {"SweepToolThatCannotStart",
     false,
     [](ConversionFaultTest& t) {
         t.LeaveSomethingToSweep();
         t.ReplaceWithNoProgram(t.KitTool(skFirebird30, "gfix"));
     },
     {lsDatabaseValidationProcess},
     {lsDatabaseValidationProcessError}},
    {"StopWhileSweeping",
     false,
     [](ConversionFaultTest& t) {
         t.LeaveSomethingToSweep();
         kxtest::WriteStandInTool(t.KitTool(skFirebird30, "gfix"), kStopThenHang);
     },
     {lsDatabaseValidationProcess},
     {lsDatabaseValidationProcessError}},
    {"StopInTheMetadataPassBeforeTheBackup",
     false,
     [](ConversionFaultTest& t) { t.StopAt({lsProcedureProcessStart}); },
     {lsProcedureProcessStart},
     {}},
    {"StopWhileConvertingBlobs",
     false,
     [](ConversionFaultTest& t) { t.StopAt({.added = kx::AddedText::BlobConversion}); },
     {.added = kx::AddedText::BlobConversion},
     {}},
    {"ServiceBackupOntoAFullDisk",
     false,
     [](ConversionFaultTest& t) {
         t.BreakTheStreamedRestore();
         t.PutBackupOnAFullDisk();
     },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError}},
    // The backup side of the stream fails; the restore beside it ends with it.
    {"StreamedBackupOfADamagedCopy",
     false,
     [](ConversionFaultTest& t) { t.DamageTheWorkCopyAt({lsDatabaseBackupProcess}); },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError}},
    {"StopWhileStreaming",
     false,
     [](ConversionFaultTest& t) { t.StopAt({lsDatabaseBackupProcess}); },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError}},
    {"StopWhileTheToolBacksUp",
     true,
     [](ConversionFaultTest& t) { t.WriteOldKitGbak(kStopThenHang); },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError}},
    // Both tool runs fail, and the service backup's kit has lost its library.
    {"FailingToolsAndAFailingServiceBackup",
     true,
     [](ConversionFaultTest& t) {
         t.WriteOldKitGbak("echo 'gbak: ERROR: I/O error'; exit 1");
         std::filesystem::remove(t.KitTool(skFirebird25, "libfbclient.so.2"));
     },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError}},
    // The tool says it finished but wrote no backup the new server can read.
    {"RestoreOfABrokenBackupFails",
     true,
     [](ConversionFaultTest& t) {
         t.WriteOldKitGbak(std::string("head -c 20000 /dev/zero > \"$4\"; ") + kBackupFinished);
     },
     {lsDatabaseRestoreProcess},
     {lsDatabaseRestoreProcessError}},
    // The stop comes as the step begins, and ends the action the step starts.
    {"StopWhileThe25EngineBacksUp",
     false,
     [](ConversionFaultTest& t) { t.StopAt({lsDatabaseBackupProcess}); },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError},
     true},
    {"The25EngineBacksUpOntoAFullDisk",
     false,
     [](ConversionFaultTest& t) {
         t.BreakTheStreamedRestore();
         t.PutBackupOnAFullDisk();
     },
     {lsDatabaseBackupProcess},
     {lsDatabaseBackupProcessError},
     true},
    {"StopWhileRestoring",
     false,
     [](ConversionFaultTest& t) { t.StopAt({lsDatabaseRestoreProcess}); },
     {lsDatabaseRestoreProcess},
     {lsDatabaseRestoreProcessError}},
    {"StopInTheMetadataPassAfterTheRestore",
     false,
     [](ConversionFaultTest& t) { t.StopAt({lsProcedureProcessFinish}); },
     {lsProcedureProcessFinish},
     {}},
    // Checking the result does not look at stop requests; the write mode and the swap after it must.
    {"StopWhileTheResultIsChecked",
     false,
     [](ConversionFaultTest& t) { t.StopAt({.added = kx::AddedText::VerificationHeadline}); },
     {.added = kx::AddedText::VerificationHeadline},
     {}},
    // Another program wrote to the source while the conversion ran.
    {"SourceChangedBeforeTheSwap",
     false,
     [](ConversionFaultTest& t) {
         t.AtSwapPoint(kx::SwapPoint::Starting, [&t] {
             std::filesystem::last_write_time(t.Source(), std::filesystem::file_time_type::clock::now());
         });
     },
     {.added = kx::AddedText::VerificationHeadline},
     {.added = kx::AddedText::SourceChanged}},
    // Without hard links the source is copied to its kept name first; without room for the copy the source
    // keeps its name, and the part of the copy goes.
    {"KeptCopyOntoAFullDiskWhereNoLinkCanBeMade",
     false,
     [](ConversionFaultTest& t) {
         t.PutSourceWhereNoLinkCanBeMade();
         t.AtSwapPoint(kx::SwapPoint::ResultBesideSource, [&t] { t.FillTheSourcesDisk(); });
     },
     {lsDatabaseFileCopyingProcess},
     {.fixed = "Cannot copy"}},
    // The result cannot take the source's name: the source keeps it, and its second name goes again.
    {"RenameOverTheSourceFails",
     false,
     [](ConversionFaultTest& t) {
         t.AtSwapPoint(kx::SwapPoint::SourceLinked, [&t] { std::filesystem::remove(t.WorkCopy()); });
     },
     {.added = kx::AddedText::VerificationHeadline},
     {.fixed = "Cannot rename"}},
};

INSTANTIATE_TEST_SUITE_P(EachStep, ConversionFaultTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
