// The worker thread of one conversion: the engine's operations one after another, each with the kit it needs,
// the swap of the files at the end, the final report and the clean-up that runs in every case.
#include <chrono>
#include <exception>
#include <utility>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxScope.h"
#include "base/kxText.h"
#include "control/detail/kxOverallProgress.h"
#include "control/detail/kxSourceConnection.h"
#include "control/kxMetadataPass.h"
#include "control/kxMorvaneController_unit.h"
#include "control/kxVerification.h"
#include "engine/kxSystemServiceReinstall.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxTransactionInventory.h"
#include "platform/kxFileSystem.h"

namespace {

// A backup source is restored by the oldest kit that can: old backups may need the old kit's functions.
constexpr TkxServerKind kBackupRestoreKits[] = {skInterbaseYaffil, skFirebird20, skFirebird30};

// Connects with the kit that ServerKind names, runs the operation and disconnects, also when it fails.
template <typename Operation>
void WithConnection(TkxMorvane& engine, Operation&& operation) {
    kx::ConnectEngine(engine);
    kx::ConnectionScope connection(engine);
    std::forward<Operation>(operation)();
}

// The 1.5 kit backs its databases up with its tools; one run as a server of its own backs up through it.
bool HasToolRoad(TkxServerKind kind) {
    return kind == skFirebird15 && !TkxFileSystemHelper::RunsAsServer(kind);
}

// The same in character set NONE, which gives text as it is stored.
template <typename Operation>
void WithStoredBytes(TkxMorvane& engine, Operation&& operation) {
    std::string configured = std::exchange(engine.ConnectionInformation.CharacterSet, "NONE");
    const kx::ScopeExit restore([&] { engine.ConnectionInformation.CharacterSet = std::move(configured); });
    WithConnection(engine, std::forward<Operation>(operation));
}

}  // namespace

TkxConvertThread::TkxConvertThread(TkxMorvaneController& controller) : controller_(controller) {}

TkxConvertThread::~TkxConvertThread() { WaitFor(); }

void TkxConvertThread::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TkxConvertThread::WaitFor() {
    if (thread_.joinable()) thread_.join();
}

TkxMorvane& TkxConvertThread::Engine() const { return controller_.Engine(); }

void TkxConvertThread::CheckStopRequest() const {
    // Without a message the report shows only that the conversion was interrupted.
    if (controller_.StopRequested()) throw EkxInterruptConvertProcess("");
}

TkxServerKind TkxConvertThread::SourceWorkServerKind() const {
    return TkxFileSystemHelper::WorkKitFor(Engine().SourceServerKind);
}

void TkxConvertThread::Execute() {
    controller_.Succeeded = false;
    controller_.Running = true;
    kx::MorvaneView* view = controller_.View();
    if (view != nullptr) view->DisableNavigation();
    const bool backupSource = TkxFileSystemHelper::IsBackup(Engine().DatabaseName());
    backupSource_ = backupSource;
    report_ = {};
    redeclaredText_.clear();
    keptFunctions_.clear();
    askNoMore_ = false;
    began_ = std::chrono::steady_clock::now();
    reportFile_.clear();
    report_.Source = Engine().OriginalName;
    try {
        Convert(backupSource);
    } catch (const std::exception& e) {
        FailureText = e.what();
        WriteReport(controller_.StopRequested() ? "stopped" : "failed");
        ReportFailure();
    } catch (...) {
        // An error of no known kind carries no message; the report still comes.
        WriteReport("failed");
        ReportFailure();
    }
    CleanUp();
    controller_.ReleaseSource();
    ReportVerdict();
    if (view != nullptr) view->EnableNavigation();
    controller_.Running = false;
}

void TkxConvertThread::ReportVerdict() const {
    const kx::Verdict verdict = kx::VerdictOf(report_, reportFile_);
    if (kx::MorvaneView* view = controller_.View()) {
        view->ShowFindings({verdict, report_.Verification});
    } else {
        controller_.PrintVerdict(verdict);
    }
}

void TkxConvertThread::Convert(bool backupSource) {
    TkxMorvane& engine = Engine();
    CheckStopRequest();
    // No engine of this run opens a database source again.
    if (!backupSource) controller_.HoldSource();
    sourceStamp_ = kx::SourceStamp::Take(engine.OriginalName);
    CreateWorkFile(engine.CopyName);
    CreateWorkFile(engine.BackupName);
    auto origin = kx::WorkCopyOrigin::RestoredByThisRun;
    if (backupSource) {
        TimedStep("restore of the backup",
                  [this] { WithToolProgress(lsDatabaseRestoreProcess, [this] { RestoreBackupSource(); }); });
        sourceRecords_ = engine.RecordCounts;
    } else {
        TimedStep("copy", [this, &origin] { origin = CopySourceDatabase(); });
    }
    // From here on every operation works on the work copy.
    engine.SetDatabaseName(engine.CopyName);
    if (backupSource) ReadRestoredCopy();
    RepairWorkCopy(origin);
    // A backup Firebird 3.0 restored has the new structure already: a second trip would only make it again.
    const bool newStructure = backupSource && SourceWorkServerKind() == skFirebird30;
    if (!newStructure && !StreamIntoNewStructure(!backupSource)) {
        TimedStep("backup",
                  [this] { WithToolProgress(lsDatabaseBackupProcess, [this] { BackupWorkCopy(); }); });
        if (!backupSource) sourceRecords_ = engine.RecordCounts;
        RestoreNewStructure();
    }
    // The old kit's work is done; a server it was run with has nothing more to serve.
    engine.StopTemporaryServer();
    {
        const kx::KitLoadedScope loaded(engine);
        FinishNewStructure();
        TimedStep("verification", [this] { VerifyResult(); });
    }
    KeepSourceWriteMode();
    // The last moment a stop is honoured: once the swap has begun, it ends what it began.
    CheckStopRequest();
    TimedStep("swap", [this] { SwapDatabaseFiles(); });
    WriteReport("converted");
    controller_.ReportSuccess();
    controller_.Succeeded = true;
}

void TkxConvertThread::CreateWorkFile(std::string& name) {
    while (!workFiles_.TryCreate(name)) {
        const std::string next = controller_.AnotherWorkFileName(name);
        if (next.empty() || next == name) {
            workFiles_.Create(name);  // a name the user gave: what is in the way is named
            return;
        }
        Engine().Message(kx::Format(kx::GetAddedText(kx::AddedText::WorkFileNameTaken), {name, next}));
        name = next;
    }
}

void TkxConvertThread::TimedStep(const char* name, const std::function<void()>& step) {
    if (kx::MorvaneView* view = controller_.View()) {
        const kx::StepShare share = kx::ShareOfStep(name, backupSource_);
        view->ShowOverallStep(share.Done, share.Own);
    }
    const auto start = std::chrono::steady_clock::now();
    const auto record = [&](bool finished) {
        const std::chrono::duration<double> started = start - began_;
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        report_.Steps.push_back({name, started.count(), seconds.count(), finished, {}});
    };
    try {
        step();
    } catch (...) {
        record(false);
        throw;
    }
    record(true);
}

kx::Inventory TkxConvertThread::TakeInventory() {
    TkxMorvane& engine = Engine();
    const std::string legacy = kx::LegacyTextCharacterSet(engine.ConnectionInformation.CharacterSet);
    kx::Inventory inventory;
    // Names and texts as stored: old metadata text is no valid UTF-8 and would not pass a transliteration.
    WithStoredBytes(
        engine, [&] { inventory = kx::ReadInventory(engine.Database(), engine.ReadTransaction(), legacy); });
    return inventory;
}

void TkxConvertThread::VerifyResult() {
    TkxMorvane& engine = Engine();
    CheckStopRequest();
    const kx::Inventory after = TakeInventory();
    kx::IntendedChanges intended;
    try {
        const auto& given = controller_.RunFunctionLists();
        const kx::FunctionLists lists = given ? *given : kx::ReadStoredFunctionLists();
        intended.SubstitutionList = lists.SubstitutionList;
        intended.DeleteUDFList = lists.DeleteUDFList;
    } catch (const EkxConfigFileReadError&) {
        // Without the lists the metadata pass changed no function: nothing is intended.
    }
    intended.RedeclaredText = redeclaredText_;
    intended.ResetCollations = engine.ResetCollationColumns;
    intended.KeptFunctions = keptFunctions_;
    report_.Verification =
        kx::VerifyConversion(inventoryBefore_, after, sourceRecords_, engine.RecordCounts, intended);
    engine.Message(kx::GetAddedText(kx::AddedText::VerificationHeadline));
    for (const std::string& line : kx::VerificationLines(*report_.Verification)) engine.PlainMessage(line);
    if (report_.Verification->Failed())
        throw std::runtime_error(kx::GetAddedText(kx::AddedText::VerificationFailed));
}

void TkxConvertThread::WriteReport(const std::string& outcome) {
    TkxMorvane& engine = Engine();
    const bool converted = outcome == "converted";
    report_.Outcome = outcome;
    report_.Message = FailureText;
    report_.Result = converted ? engine.ResultName : "";
    // A backup source keeps its own name; a database source is kept under BakName.
    report_.KeptSource = converted && engine.BakName != engine.OriginalName ? engine.BakName : "";
    try {
        reportFile_ = kx::WriteReportFile(converted ? engine.ResultName : engine.OriginalName, report_);
        engine.PlainMessage(kx::Format(kx::GetAddedText(kx::AddedText::ReportWritten), {reportFile_}));
    } catch (const std::exception& e) {
        // The conversion's outcome stands; only its account is missing.
        engine.PlainMessage(e.what());
    }
}

void TkxConvertThread::WithToolProgress(TkxLocalizedStringID caption, const std::function<void()>& step) {
    TkxMorvane& engine = Engine();
    // The tables of the work copy, when its inventory has been read: the bar moves table by table; without
    // them it only shows that the step goes on.
    const auto tables = inventoryBefore_.find(kx::InventoryKind::Table);
    engine.ExpectedTables =
        tables == inventoryBefore_.end() ? 0 : static_cast<std::int64_t>(tables->second.size());
    controller_.ShowProgressStep(GetLocalizedString(caption));
    if (engine.OnStepMessage) engine.OnStepMessage("", static_cast<std::int32_t>(engine.ExpectedTables), 0);
    // The restore after a streamed backup, and its building of the indices, say so.
    engine.OnStepCaption = [this](const std::string& part) { controller_.ShowProgressStep(part); };
    const kx::ScopeExit done([this, &engine] {
        engine.ExpectedTables = 0;
        engine.OnStepCaption = nullptr;
        controller_.ShowProgressStep("");
    });
    step();
}

void TkxConvertThread::RestoreBackupSource() {
    TkxMorvane& engine = Engine();
    std::string lastError;
    bool firstAttempt = true;
    for (const TkxServerKind kind : kBackupRestoreKits) {
        // A kit the user does not have is passed over without a word.
        if (!TkxFileSystemHelper::KitPresent(kind)) continue;
        CheckStopRequest();
        if (!firstAttempt) engine.PlainMessage(GetLocalizedString(lsDatabaseRestoreProcessError));
        firstAttempt = false;
        engine.Message(kx::Format("%s %s", {GetLocalizedString(lsRestoreWithServer), ServerName(kind)}));
        try {
            RestoreWithKit(kind);
            return;
        } catch (const EkxInterruptConvertProcess&) {
            throw;
        } catch (const std::exception& e) {
            lastError = e.what();
        }
    }
    engine.PlainMessage(GetLocalizedString(lsDatabaseRestoreProcessError));
    throw std::runtime_error(lastError);
}

void TkxConvertThread::RestoreWithKit(TkxServerKind kind) {
    TkxMorvane& engine = Engine();
    engine.ServerKind = kind;
    // The InterBase/Yaffil kit's function libraries lie beside the program only while that kit restores.
    const bool udfLibraries = kind == skInterbaseYaffil;
    if (udfLibraries) TkxFileSystemHelper::CopyUDFLibs(kind);
    const kx::ScopeExit removeUdfLibraries([udfLibraries] {
        if (udfLibraries) TkxFileSystemHelper::DeleteServerFiles();
    });
    engine.Restore(engine.DatabaseName(), engine.CopyName);
}

kx::WorkCopyOrigin TkxConvertThread::CopySourceDatabase() {
    TkxMorvane& engine = Engine();
    // A large copy takes a while: a stop request ends it after the next block.
    kx::ProgressEvent console = engine.OnProgress;
    const kx::ScopeExit restore([&] { engine.OnProgress = std::move(console); });
    engine.OnProgress = [this, console](std::int64_t done, std::int64_t total) {
        CheckStopRequest();
        if (console) console(done, total);
    };
    controller_.ShowProgressStep(GetLocalizedString(lsDatabaseFileCopyingProcess));
    engine.CopyDatabaseFile(engine.DatabaseName(), engine.CopyName);
    controller_.ShowProgressStep("");
    // The work copy is thrown away whenever anything goes wrong, so it need not reach the disk: with forced
    // writes on, a server's first synchronous write would force the whole fresh copy out.
    forcedWritesCleared_ = kx::ChangeForcedWrites(engine.CopyName, false);
    // Read before any engine opens the copy and starts transactions of its own.
    return kx::EveryTransactionCommitted(engine.CopyName) ? kx::WorkCopyOrigin::CopyAllCommitted
                                                          : kx::WorkCopyOrigin::CopyToSweep;
}

void TkxConvertThread::ReadRestoredCopy() {
    TkxMorvane& engine = Engine();
    CheckStopRequest();
    // Opened the way the preparation opens a source, so that a machine without the 2.5 kit reads it too.
    kx::ConnectWithOldestFittingKit(engine);
    kx::ConnectionScope connection(engine);
    const TkxServerKind kind = GetWorkServerKind(GetServerKindByODS(engine.GetODSVersion()));
    engine.ServerKind = kind;
    engine.SourceServerKind = kind;
    engine.SourceCharset = engine.ConnectionInformation.CharacterSet;
    engine.ConnectionInformation.CharacterSet = engine.GetCharset();
}

void TkxConvertThread::RepairWorkCopy(kx::WorkCopyOrigin origin) {
    TkxMorvane& engine = Engine();
    engine.ServerKind = SourceWorkServerKind();
    // Unloaded at the end: what follows runs tools and services on the copy.
    const kx::KitLoadedScope loaded(engine);
    // Before any repair: what the check changes is then seen as a change.
    CheckStopRequest();
    TimedStep("inventory", [this] { inventoryBefore_ = TakeInventory(); });
    CheckStopRequest();
    TimedStep("check", [&engine, origin] { engine.CheckDatabase(engine.DatabaseName(), origin); });
    CheckStopRequest();
    TimedStep("work table", [&engine] { WithConnection(engine, [&engine] { engine.CreateWorkTable(); }); });
    AfterRestore = false;
    RunMetadataPassStep("metadata pass before the backup");
    // Firebird 3.0 can write no system table, and stores no text its character set refuses.
    if (engine.ServerKind < skFirebird30) {
        CheckStopRequest();
        TimedStep("text character sets", [this, &engine] {
            WithStoredBytes(engine, [&] { redeclaredText_ = engine.RedeclareInvalidText(); });
        });
    }
    CheckStopRequest();
    TimedStep("BLOB conversion",
              [&engine] { WithConnection(engine, [&engine] { engine.ConvertBlobFields(); }); });
}

void TkxConvertThread::BackupWorkCopy() {
    TkxMorvane& engine = Engine();
    CheckStopRequest();
    engine.ServerKind = SourceWorkServerKind();
    if (!HasToolRoad(engine.ServerKind)) {
        engine.BackupWithService(engine.DatabaseName(), engine.BackupName);
        return;
    }
    // The engine reports the tools' output itself; only the outcome counts here.
    std::string toolOutput;
    if (engine.BackupWithTool(engine.DatabaseName(), engine.BackupName, toolOutput, false)) return;
    CheckStopRequest();
    if (engine.BackupWithTool(engine.DatabaseName(), engine.BackupName, toolOutput, true)) return;
    CheckStopRequest();
    if (engine.SourceServerKind == skFirebird15) engine.ServerKind = skFirebird25;
    engine.BackupWithService(engine.DatabaseName(), engine.BackupName);
}

bool TkxConvertThread::StreamIntoNewStructure(bool recordsOfTheSource) {
    TkxMorvane& engine = Engine();
    engine.ServerKind = SourceWorkServerKind();
    // The 1.5 kit backs up with its tools, which have a road of their own.
    if (HasToolRoad(engine.ServerKind)) return false;
    CheckStopRequest();
    // Beside the work copy, which it replaces once the stream has gone through.
    const std::string restored = kx::ChooseWorkFileName(
        "", kx::fs::ExtractFileDir(engine.CopyName) +
                kx::fs::ExtractFileName(TkxFileSystemHelper::GetCopyFileName(engine.OriginalName)));
    workFiles_.Create(restored);
    try {
        TimedStep("backup streamed into the restore", [&] {
            WithToolProgress(lsDatabaseBackupProcess, [&] {
                const kx::RecordCounts backedUp = engine.BackupIntoRestore(engine.DatabaseName(), restored);
                if (recordsOfTheSource) sourceRecords_ = backedUp;
            });
        });
    } catch (const kx::StreamedRestoreFailed& e) {
        // The restore has the retries and repairs that need a file to start from again.
        workFiles_.Delete(restored);
        CheckStopRequest();
        engine.PlainMessage(e.what());
        engine.Message(kx::GetAddedText(kx::AddedText::RestoreFromAFile));
        return false;
    }
    kx::fs::RenameOver(restored, engine.CopyName);
    workFiles_.Release(restored);
    return true;
}

void TkxConvertThread::RestoreNewStructure() {
    TkxMorvane& engine = Engine();
    CheckStopRequest();
    engine.ServerKind = skFirebird30;
    TimedStep("restore", [this, &engine] {
        WithToolProgress(lsDatabaseRestoreProcess,
                         [&engine] { engine.Restore(engine.BackupName, engine.DatabaseName()); });
    });
}

void TkxConvertThread::FinishNewStructure() {
    TkxMorvane& engine = Engine();
    engine.ServerKind = skFirebird30;
    CheckStopRequest();
    AfterRestore = true;
    RunMetadataPassStep("metadata pass after the restore");
    CheckStopRequest();
    TimedStep("work table drop",
              [&engine] { WithConnection(engine, [&engine] { engine.DropWorkTable(); }); });
    CheckStopRequest();
}

void TkxConvertThread::KeepSourceWriteMode() {
    if (!forcedWritesCleared_) return;
    TkxMorvane& engine = Engine();
    const auto result = kx::ReadDatabaseHeader(engine.DatabaseName());
    if (!result || result->forcedWrites) return;
    CheckStopRequest();
    // No engine has the result open any more: the flag is written into its header as the copy's was cleared.
    TimedStep("write mode", [&engine] { kx::ChangeForcedWrites(engine.DatabaseName(), true); });
}

void TkxConvertThread::RunMetadataPassStep(const char* name) {
    std::string passError;
    TimedStep(name, [this, &passError] {
        kx::MetadataPass pass(Engine(), AfterRestore);
        pass.ShowProgressStep = [this](const std::string& caption) { controller_.ShowProgressStep(caption); };
        pass.CheckStopRequest = [this] { CheckStopRequest(); };
        pass.View = controller_.View();
        pass.AskNoMore = askNoMore_;
        pass.Lists = controller_.RunFunctionLists();
        const kx::ScopeExit keep([this, &pass] { askNoMore_ = pass.AskNoMore; });
        pass.RunMetadataPass();
        passError = pass.PassError;
        if (AfterRestore) keptFunctions_ = pass.KeptFunctions;
    });
    if (passError.empty()) return;
    report_.Steps.back().Finished = false;
    report_.Steps.back().Message = passError;
}

void TkxConvertThread::ReportFailure() {
    try {
        controller_.ReportInterruption(FailureText);
    } catch (const std::exception&) {
        // Nothing is left to report through: the console is gone.
    }
    FailureText.clear();
}

void TkxConvertThread::CleanUp() {
    TkxMorvane& engine = Engine();
    try {
        engine.Disconnect();
        engine.StopTemporaryServer();
        // A work copy that became the result is no longer among the work files.
        workFiles_.DeleteAll();
    } catch (const std::exception&) {
        // The clean-up is best effort; the report has been given.
    }
    // The conversion may have stopped the system's own Firebird service; it is put back, errors ignored.
    kx::ReinstallSystemService();
}
