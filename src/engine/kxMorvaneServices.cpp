// Backup and restore through the service manager of a kit's embedded library.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/kxDatabaseHeader.h"
#include "engine/kxFbService.h"
#include "engine/kxMorvaneImpl.h"
#include "engine/kxMorvaneTools.h"
#include "engine/kxText.h"
#include "engine/kxUserInteraction.h"
#include "metadata/kxMetadataText.h"
#include "platform/kxSignals.h"
#include "platform/kxStandardStreams.h"

namespace spb = kx::fb::spb;

namespace {

constexpr std::uint32_t kBackupOptions = 0x0B;  // ignore checksums and limbo transactions, no garbage collection
constexpr std::uint32_t kBackupNoDatabaseTriggers = 0x8000;
constexpr std::uint32_t kRestoreReplace = 0x1000;
// The pause before each start of a restore, as the engine has always made it.
constexpr std::chrono::milliseconds kRestorePause{200};
constexpr char kDuringFlush[] = "during flush (210)";
constexpr char kFlushNotice[] = "\r\n\r\nТака помилка іноді виникає.";
constexpr char kFlushAdvice[] = "\r\nСпробуйте ще раз запустити конвертування для цього файлу бази даних.";
constexpr char kRestoreUnfinished[] =
    "Восстановление не завершено: база данных \"%s\" осталась неполной (архив обрезан или повреждён)";
constexpr int kQuestionLines = 25;

std::string ErrorText(TkxLocalizedStringID headline, const std::string& detail) {
    return kx::Format("%s%s%s", {GetLocalizedString(headline), "\r\n", detail});
}

bool IsFlushError(const std::exception& error) {
    return std::string_view(error.what()).find(kDuringFlush) != std::string_view::npos;
}

// The connection character set is sent as the fix-FSS set when the new kit can take it and the data may need
// it: a source older than 2.1, or data read in another character set than the source's.
bool SendsFixFss(const TkxMorvane& engine) {
    const std::string& characterSet = engine.ConnectionInformation.CharacterSet;
    const bool newKit = engine.ServerKind == skFirebird25 || engine.ServerKind == skFirebird30;
    const TkxServerKind source = engine.SourceServerKind;
    const bool newSource = source == skFirebird21 || source == skFirebird25 || source == skFirebird30;
    return newKit && !characterSet.empty() && (!newSource || characterSet != engine.SourceCharset);
}

kx::fb::ServiceRequest RestoreRequest(const TkxMorvane& engine, const std::string& backup,
                                      const std::string& database) {
    const TkxConnectionInformation& settings = engine.ConnectionInformation;
    kx::fb::ServiceRequest request(spb::kActionRestore);
    request.AddText(spb::kBackupFile, backup).AddText(spb::kDatabaseName, database);
    request.AddInteger(spb::kOptions, kRestoreReplace);
    if (SendsFixFss(engine)) {
        request.AddText(spb::kRestoreFixFssData, settings.CharacterSet);
        request.AddText(spb::kRestoreFixFssMetadata, settings.CharacterSet);
    }
    if (settings.PageSize > 0) request.AddInteger(spb::kRestorePageSize, static_cast<std::uint32_t>(settings.PageSize));
    if (settings.NumBuffers > 0) {
        request.AddInteger(spb::kRestoreBuffers, static_cast<std::uint32_t>(settings.NumBuffers));
    }
    return request;
}

// Firebird 3.0's embedded restore of a truncated backup reports success and leaves a database that is still
// shut down; only a database brought on line at the end was restored completely.
void CheckRestoreFinished(const std::string& database, const std::vector<std::string>& lines) {
    std::optional<kx::DatabaseHeader> header;
    try {
        header = kx::ReadDatabaseHeader(database);
    } catch (const std::exception&) {
        // No file to read: nothing was restored.
    }
    if (header && !header->shutdown) return;
    std::vector<std::string> detail{kx::Format(kRestoreUnfinished, {database})};
    detail.insert(detail.end(), lines.begin(), lines.end());
    throw std::runtime_error(ErrorText(lsDatabaseRestoreProcessError, JoinLines(detail)));
}

}  // namespace

std::vector<std::string> RunServiceAction(kx::fb::Client& client, const kx::fb::ServiceRequest& request) {
    kx::fb::Service service(client);
    service.Attach(kToolUser, TkxConfigFileManager::ReadPassword());
    // The library puts in interrupt handlers of its own when it attaches; Ctrl+C stays the program's.
    kx::InstallStopRequestHandlers();
    const kx::platform::DetachedStandardStreams consoleKeptAway;
    service.Start(request);
    std::vector<std::string> lines;
    for (auto& line : service.ReadOutput()) {
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> RunRestoreAttempts(const TkxMorvane& engine,
                                            const std::function<std::vector<std::string>()>& attempt) {
    std::this_thread::sleep_for(kRestorePause);
    try {
        return attempt();
    } catch (const std::exception& e) {
        if (!IsFlushError(e)) throw std::runtime_error(ErrorText(lsDatabaseRestoreProcessError, e.what()));
        engine.PlainMessage(kx::Format("%s%s%s%s%s%s: %s%s",
                                       {GetLocalizedString(lsDatabaseRestoreProcessError), "\r\n", e.what(),
                                        kFlushNotice, "\r\n", LongTimeText(),
                                        GetLocalizedString(lsDatabaseRestoreProcess), kSecondAttemptSuffix}));
    }
    std::this_thread::sleep_for(kRestorePause);
    try {
        return attempt();
    } catch (const std::exception& e) {
        const std::string advice = IsFlushError(e) ? std::string(kFlushNotice) + kFlushAdvice : "";
        throw std::runtime_error(ErrorText(lsDatabaseRestoreProcessError, e.what() + advice));
    }
}

void ConfirmServiceOutput(const TkxMorvane& engine, TkxLocalizedStringID headline,
                          const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const std::string output = JoinLines(lines);
    const std::string question = GetLocalizedString(headline) + "\r\n" + LimitTextLines(output, kQuestionLines) +
                                 "\r\n" + GetLocalizedString(lsContinueConvertingQuestion);
    if (!UserInteraction().AskYesNo(question)) throw EkxInterruptConvertProcess(ErrorText(headline, output));
    engine.Message(ErrorText(headline, output));
}

void TkxMorvane::BackupWithService(const std::string& database, const std::string& backup) {
    UnloadIBServer();
    LoadIBServer(ServerKind);
    const TkxUnloadScope unload(*this);
    std::vector<std::string> lines;
    try {
        kx::fb::ServiceRequest request(spb::kActionBackup);
        request.AddText(spb::kDatabaseName, database).AddText(spb::kBackupFile, backup);
        request.AddInteger(spb::kOptions, kBackupOptions | (KnowsDatabaseTriggers(ServerKind)
                                                                ? kBackupNoDatabaseTriggers
                                                                : 0));
        Message(GetLocalizedString(lsDatabaseBackupProcess));
        lines = RunServiceAction(impl_->Client(), request);
    } catch (const std::exception& e) {
        throw std::runtime_error(ErrorText(lsDatabaseBackupProcessError, e.what()));
    }
    ConfirmServiceOutput(*this, lsDatabaseBackupProcessError, lines);
}

void TkxMorvane::Restore(const std::string& backup, const std::string& database) {
    LoadIBServer(ServerKind);
    const TkxUnloadScope unload(*this);
    const kx::fb::ServiceRequest request = RestoreRequest(*this, backup, database);
    Message(GetLocalizedString(lsDatabaseRestoreProcess));
    const std::vector<std::string> lines =
        RunRestoreAttempts(*this, [&] { return RunServiceAction(impl_->Client(), request); });
    CheckRestoreFinished(database, lines);
    ConfirmServiceOutput(*this, lsDatabaseRestoreProcessError, lines);
}
