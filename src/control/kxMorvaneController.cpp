// The controller's life, the start of a conversion and the final reports.
#include <exception>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "platform/kxSignals.h"

TkxMorvaneController::TkxMorvaneController(IkxConsoleFrontEnd& console) : console_(console) {
    Succeeded = false;
    CheckProgramDirectory();
    engine_ = std::make_unique<TkxMorvane>();
    InstallConsoleCallbacks();
    Started = false;
}

TkxMorvaneController::~TkxMorvaneController() {
    thread_.reset();
    engine_.reset();
    TkxFileSystemHelper::DeleteServerFiles();
}

void TkxMorvaneController::CheckProgramDirectory() {
    // Without the new server's kit nothing can be converted, and the reason is not the directory's rights.
    if (!TkxFileSystemHelper::KitPresent(skFirebird30)) {
        console_.WriteLn(
            kx::Format(GetAddedText(TkxAddedText::KitMissing),
                       {ServerName(skFirebird30), TkxFileSystemHelper::GetServerDirectory(skFirebird30)}));
        throw EkxEndProgram(1);
    }
    try {
        TkxFileSystemHelper::WriteFirebirdConf(TkxFileSystemHelper::GetServerDirectory(skFirebird30), false);
    } catch (const std::exception&) {
        console_.WriteLn(GetLocalizedString(lsDirectoryNotWritable));
        throw EkxEndProgram(1);
    }
}

void TkxMorvaneController::InstallConsoleCallbacks() {
    engine_->OnMessage = [this](const std::string& text) { console_.Message(text); };
    engine_->OnStepMessage = [this](const std::string& text, std::int32_t total, std::int32_t position) {
        console_.StepMessage(text, total, position);
    };
    engine_->OnProgress = [this](std::int64_t done, std::int64_t total) { console_.Progress(done, total); };
    // A stop asked for as a step begins must reach the action the step starts.
    engine_->OnStopCheck = [this] { return StopRequested(); };
}

void TkxMorvaneController::StartConversion() {
    if (console_.ParamIndex("S") < 0) {
        const auto answer = console_.ReadLn(GetLocalizedString(lsStartConvertQuestion) + "(Y/N)?");
        if (kx::UpperAscii(kx::Trim(answer.value_or(""))) != "Y") return;
    }
    if (Started) return;
    Started = true;
    // A finished thread of an earlier conversion is released before the next one starts.
    thread_.reset();
    thread_ = std::make_unique<TkxConvertThread>(*this);
    thread_->Start();
    thread_->WaitFor();
}

void TkxMorvaneController::ResetState() {
    Started = false;
    Succeeded = false;
    stopRequests_ = {};
}

void TkxMorvaneController::ShowProgressStep(const std::string&) {}

bool TkxMorvaneController::StopRequested() const { return stopRequests_(); }

void TkxMorvaneController::ReportSuccess() {
    const TkxMorvane& engine = *engine_;
    console_.WriteLn(kx::Format("%s: %s", {LongTimeText(), GetLocalizedString(lsProcessSuccessfullEnd)}));
    if (!TkxFileSystemHelper::IsBackup(engine.OriginalName)) {
        console_.WriteLn(GetLocalizedString(lsOriginalDatabaseNameFinalMessage));
        console_.WriteLn("  " + engine.BakName);
    }
    console_.WriteLn(GetLocalizedString(lsNewDatabaseNameFinalMessage));
    console_.WriteLn("  " + engine.ResultName);
}

void TkxMorvaneController::ReportInterruption(const std::string& message) {
    const TkxMorvane& engine = *engine_;
    const std::string interrupted = GetLocalizedString(lsProcessInterruptedEnd);
    if (message.empty()) {
        console_.WriteLn(kx::Format("%s: %s", {LongTimeText(), interrupted}));
    } else {
        console_.WriteLn(kx::Format("%s: %s", {LongTimeText(), message}));
        console_.WriteLn(interrupted);
    }
    console_.WriteLn(GetLocalizedString(TkxFileSystemHelper::IsBackup(engine.OriginalName)
                                            ? lsOriginalBackupNameInterruptMessage
                                            : lsOriginalDatabaseNameInterruptMessage));
    console_.WriteLn("  " + engine.OriginalName);
}
