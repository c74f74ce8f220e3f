// The backup with a kit's command-line tools: validation with gfix, then gbak, judged by gbak's output.
#include <stdexcept>

#include "base/kxText.h"
#include "engine/detail/kxResultTexts.h"
#include "engine/detail/kxTemporaryService.h"
#include "engine/detail/kxToolProcess.h"
#include "engine/kxGbakOutput.h"
#include "platform/kxFileSystem.h"
#include "platform/kxSignals.h"

namespace {

constexpr char kInstallHint[] = "Помилка. Можливо потрібно встановити ";
// gbak up to 1.5 writes "gbak: " before its lines, later ones "gbak:"; "closing file" ends a backup and
// "finishing" a restore.
constexpr const char* kCompletionTexts[] = {"gbak: finishing", "gbak:finishing", "gbak: closing file",
                                            "gbak:closing file"};
constexpr std::size_t kOutputTailLength = 400;

struct ToolBackupResult {
    bool ok = false;
    std::string errorText;
    std::string stoppedText;  // not empty when a stop request ended a tool
    kx::RecordCounts records;
};

// gbak beside the service when one was installed for this run, else the kit root's before the one in bin/.
std::string ChooseBackupTool(const std::string& kit, bool serviceInstalled) {
    const std::string inBin = kit + "bin" + kx::fs::Separator() + "gbak";
    if (serviceInstalled) return inBin;
    const std::string root = kit + "gbak";
    return kx::fs::FileExists(root) ? root : inBin;
}

bool CompletionReported(const std::string& output) {
    for (const char* completion : kCompletionTexts) {
        if (output.find(completion) != std::string::npos) return true;
    }
    return false;
}

// The last `length` characters of a UTF-8 text; a longer text is shown as "... " and its end.
std::string OutputTail(const std::string& text, std::size_t length) {
    std::size_t start = text.size();
    for (std::size_t characters = 0; start > 0 && characters < length;) {
        --start;
        if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++characters;
    }
    return start == 0 ? text : "... " + text.substr(start);
}

std::string BackupErrorText(const std::string& detail) {
    return kx::ErrorText(lsDatabaseBackupProcessError, detail);
}

// Validation, then backup, both writing into one output; a backup whose output does not say that gbak
// finished is incomplete.
ToolBackupResult RunBackupTools(const std::string& kit, const std::string& database,
                                const std::string& backup, bool secondAttempt, bool serviceInstalled,
                                bool noDatabaseTriggers, const kx::StopRequestSnapshot& stopRequested) {
    const std::string gbak = ChooseBackupTool(kit, serviceInstalled);
    const std::string gfix = kx::fs::ExtractFileDir(gbak) + "gfix";
    // A kit without its tools fails the attempt without a word; the next attempt or the service goes on.
    if (!kx::fs::FileExists(gbak) || !kx::fs::FileExists(gfix)) return {};

    kx::StringList output;
    const std::string reference = kx::ToolDatabaseReference(database, secondAttempt);
    kx::ToolCommand backupCommand{gbak, "-b", "-v", reference, backup, "-user", kx::kLoginUser};
    if (noDatabaseTriggers) backupCommand.push_back("-nodbtriggers");
    const kx::ToolCommand commands[] = {{gfix, "-v", "-full", "-i", "-user", kx::kLoginUser, reference},
                                        backupCommand};
    for (const auto& command : commands) {
        if (!RunProcess(command, kit, stopRequested, &output))
            return {false, "", kx::StoppedToolText(command), {}};
    }
    const std::string text = kx::JoinLines(output);
    if (text.empty() || CompletionReported(text))
        return {true, "", "", kx::ReadGbakOutput(kx::SplitLines(text)).Records};
    return {false, BackupErrorText(OutputTail(text, kOutputTailLength)), "", {}};
}

}  // namespace

bool TkxMorvane::BackupWithTool(const std::string& database, const std::string& backup,
                                std::string& errorText, bool secondAttempt) {
    const kx::StopRequestSnapshot stopRequested;
    errorText.clear();
    UnloadIBServer();
    LoadIBClient(ServerKind);
    bool serviceInstalled = false;
    ToolBackupResult result;
    try {
        if (!secondAttempt) serviceInstalled = InstallTemporaryService(*this);
        Message(GetLocalizedString(lsDatabaseBackupProcess) +
                (secondAttempt ? kx::SecondAttemptSuffix() : ""));
        TkxFileSystemHelper::DeleteIfExists(backup);
        result = RunBackupTools(TkxFileSystemHelper::GetServerDirectory(ServerKind), database, backup,
                                secondAttempt, serviceInstalled, kx::KnowsDatabaseTriggers(ServerKind),
                                stopRequested);
    } catch (const std::exception& e) {
        result = {false, BackupErrorText(e.what()), "", {}};
    }
    errorText = result.errorText;
    RecordCounts = result.records;
    if (!result.ok && !errorText.empty()) {
        PlainMessage(errorText);
        Message(kInstallHint + ServerName(ServerKind));
    }
    if (serviceInstalled) RemoveService(*this);
    if (!result.stoppedText.empty()) throw EkxInterruptConvertProcess(BackupErrorText(result.stoppedText));
    return result.ok;
}
