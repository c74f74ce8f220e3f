// The controller's life, the start of a conversion and the final reports.
#include <cmath>
#include <exception>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "engine/kxLanguageFiles.h"
#include "platform/kxSignals.h"

namespace {

constexpr int kPerMille = 1000;
constexpr const char* kReportSeparator = "\r\n=========================\r\n";

}  // namespace

namespace kx {

int ProgressPerMille(std::int64_t done, std::int64_t total) {
    if (total <= 0) return 0;
    return static_cast<int>(std::llround(static_cast<double>(done) / static_cast<double>(total) * kPerMille));
}

}  // namespace kx

TkxMorvaneController::TkxMorvaneController(kx::ConsoleFrontEnd& console) : console_(&console) {
    Create();
    InstallConsoleCallbacks();
}

TkxMorvaneController::TkxMorvaneController(kx::MorvaneView& view) : view_(&view) {
    Create();
    InstallViewCallbacks();
    std::vector<std::string> files = view.FileList();
    engine_->FindHostDatabases(files);
    if (files != view.FileList()) view.SetFileList(files);
}

void TkxMorvaneController::Create() {
    Succeeded = false;
    CheckProgramDirectory();
    engine_ = std::make_unique<TkxMorvane>();
    Started = false;
}

TkxMorvaneController::~TkxMorvaneController() {
    thread_.reset();
    engine_.reset();
    TkxFileSystemHelper::DeleteServerFiles();
}

void TkxMorvaneController::Tell(const std::string& text) {
    if (view_ != nullptr) {
        view_->ShowErrorBox(text);
    } else {
        console_->WriteLn(text);
    }
}

void TkxMorvaneController::CheckProgramDirectory() {
    // Without the new server's kit nothing can be converted, and the reason is not the directory's rights.
    if (!TkxFileSystemHelper::KitPresent(skFirebird30)) {
        Tell(kx::Format(kx::GetAddedText(kx::AddedText::KitMissing),
                        {ServerName(skFirebird30), TkxFileSystemHelper::GetServerDirectory(skFirebird30)}));
        throw kx::EndProgram(1);
    }
    try {
        TkxFileSystemHelper::WriteFirebirdConf(TkxFileSystemHelper::GetServerDirectory(skFirebird30), false);
    } catch (const std::exception&) {
        Tell(GetLocalizedString(lsDirectoryNotWritable));
        throw kx::EndProgram(1);
    }
}

void TkxMorvaneController::InstallConsoleCallbacks() {
    engine_->OnMessage = [this](const std::string& text) { console_->Message(text); };
    engine_->OnStepMessage = [this](const std::string& text, std::int32_t total, std::int32_t position) {
        console_->StepMessage(text, total, position);
    };
    engine_->OnProgress = [this](std::int64_t done, std::int64_t total) { console_->Progress(done, total); };
    InstallStopCheck();
}

void TkxMorvaneController::InstallViewCallbacks() {
    engine_->OnMessage = [this](const std::string& text) {
        if (!text.empty()) view_->AddProgressLine(text);
    };
    engine_->OnStepMessage = [this](const std::string& text, std::int32_t total, std::int32_t position) {
        view_->SetProgressBar(total, position);
        if (!text.empty()) view_->AddProgressLine(text);
    };
    engine_->OnProgress = [this](std::int64_t done, std::int64_t total) {
        view_->SetProgressBar(kPerMille, kx::ProgressPerMille(done, total));
    };
    InstallStopCheck();
}

void TkxMorvaneController::InstallStopCheck() {
    engine_->OnStopCheck = [this] { return StopRequested(); };
}

void TkxMorvaneController::SetLanguage(const std::string& language) { LoadLanguage(language); }

void TkxMorvaneController::StartConversion() {
    if (console_ != nullptr && console_->ParamIndex("S") < 0) {
        const auto answer = console_->ReadLn(GetLocalizedString(lsStartConvertQuestion) + " (Y/N)?");
        if (kx::UpperAscii(kx::Trim(answer.value_or(""))) != "Y") return;
    }
    if (Started) return;
    Started = true;
    // A finished thread of an earlier conversion is released before the next one starts.
    thread_.reset();
    thread_ = std::make_unique<TkxConvertThread>(*this);
    // Running from here on, so that a close request between the start and the thread's first step is seen.
    Running = true;
    if (view_ != nullptr) view_->StartAnimation();
    thread_->Start();
    if (view_ == nullptr) thread_->WaitFor();
}

void TkxMorvaneController::ResetState() {
    Started = false;
    Succeeded = false;
    stopRequests_ = {};
}

void TkxMorvaneController::RequestStop() { kx::RequestStop(); }

void TkxMorvaneController::ShowProgressStep(const std::string& caption) {
    if (view_ != nullptr) view_->ShowProgressStep(caption);
}

bool TkxMorvaneController::StopRequested() const { return stopRequests_(); }

void TkxMorvaneController::ReportSuccess() {
    const TkxMorvane& engine = *engine_;
    std::vector<std::string> lines;
    lines.push_back(kx::Format("%s: %s", {kx::LongTimeText(), GetLocalizedString(lsProcessSuccessfullEnd)}));
    if (!TkxFileSystemHelper::IsBackup(engine.OriginalName)) {
        lines.push_back(GetLocalizedString(lsOriginalDatabaseNameFinalMessage));
        lines.push_back("  " + engine.BakName);
    }
    lines.push_back(GetLocalizedString(lsNewDatabaseNameFinalMessage));
    lines.push_back("  " + engine.ResultName);
    if (view_ == nullptr) {
        for (const std::string& line : lines) console_->WriteLn(line);
        return;
    }
    view_->AddProgressLine(" ");
    for (const std::string& line : lines) view_->AddProgressLine(line);
    view_->AddProgressLine(kReportSeparator);
    view_->StopAnimation();
}

void TkxMorvaneController::PrintVerdict(const kx::Verdict& verdict) {
    if (console_ != nullptr) console_->WriteLn(kx::VerdictLine(verdict));
}

void TkxMorvaneController::ReportInterruption(const std::string& message) {
    const TkxMorvane& engine = *engine_;
    const std::string interrupted = GetLocalizedString(lsProcessInterruptedEnd);
    std::vector<std::string> headline{kx::Format("%s: %s", {kx::LongTimeText(), interrupted})};
    if (!message.empty()) headline = {kx::Format("%s: %s", {kx::LongTimeText(), message}), interrupted};
    const std::vector<std::string> kept{GetLocalizedString(TkxFileSystemHelper::IsBackup(engine.OriginalName)
                                                               ? lsOriginalBackupNameInterruptMessage
                                                               : lsOriginalDatabaseNameInterruptMessage),
                                        "  " + engine.OriginalName};
    if (view_ == nullptr) {
        for (const std::string& line : headline) console_->WriteLn(line);
        for (const std::string& line : kept) console_->WriteLn(line);
        return;
    }
    // The log sets the report apart with blank lines.
    for (const std::string& line : headline) {
        view_->AddProgressLine(" ");
        view_->AddProgressLine(line);
    }
    view_->AddProgressLine(" ");
    for (const std::string& line : kept) view_->AddProgressLine(line);
    view_->AddProgressLine(kReportSeparator);
    view_->StopAnimation();
    view_->ShowProgressStep("");
}
