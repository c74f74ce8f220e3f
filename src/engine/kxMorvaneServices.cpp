// Backup and restore through the service manager of a kit's embedded library.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/detail/kxMorvaneImpl.h"
#include "engine/detail/kxResultTexts.h"
#include "engine/detail/kxServiceActions.h"
#include "engine/detail/kxShownProgress.h"
#include "engine/detail/kxUnloadScope.h"
#include "engine/kxGbakOutput.h"
#include "engine/kxUserInteraction.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbService.h"
#include "platform/kxSignals.h"
#include "platform/kxStandardStreams.h"

namespace spb = kx::fb::spb;

namespace {

// Ignore checksums and limbo transactions, no garbage collection.
constexpr std::uint32_t kBackupOptions = 0x0B;
constexpr std::uint32_t kBackupNoDatabaseTriggers = 0x8000;
constexpr std::uint32_t kRestoreReplace = 0x1000;
// The pause before each start of a restore, as the engine has always made it.
constexpr std::chrono::milliseconds kRestorePause{200};
constexpr char kDuringFlush[] = "during flush (210)";
constexpr int kQuestionLines = 25;
// A stop request ends a running action within about this.
constexpr std::chrono::seconds kStopCheckEvery{1};

bool IsFlushError(const std::exception& error) {
    return std::string_view(error.what()).find(kDuringFlush) != std::string_view::npos;
}

// The last gbak format written by a server older than Firebird 2.1 (7 is 2.0).
constexpr int kLastFormatBefore21 = 7;
constexpr char kMalformedString[] = "Malformed string";

bool OlderThanFirebird21(TkxServerKind kind) {
    return kind == skInterbaseYaffil || kind == skFirebird15 || kind == skFirebird20;
}

// Servers older than 2.1 stored metadata text in the client's character set, which is no valid UNICODE_FSS
// beyond ASCII. The source's age is its kind once known, else (a backup source) the backup's format.
bool SourceTextMayBeMalformed(const TkxMorvane& engine, const std::string& backup) {
    if (engine.SourceServerKind != skUnknown) return OlderThanFirebird21(engine.SourceServerKind);
    try {
        const std::optional<int> format = kx::ReadBackupFormat(backup);
        return format && *format <= kLastFormatBefore21;
    } catch (const std::exception&) {
        // An unreadable backup fails the restore itself, with the server's reason.
        return false;
    }
}

// The character set the fix-FSS items name; empty when the kit's restore has no such items (before 2.5).
std::string FixFssCharacterSet(const TkxMorvane& engine) {
    if (engine.ServerKind != skFirebird25 && engine.ServerKind != skFirebird30) return "";
    return kx::LegacyTextCharacterSet(engine.ConnectionInformation.CharacterSet);
}

bool IsMalformedStringError(const std::exception& error) {
    return std::string_view(error.what()).find(kMalformedString) != std::string_view::npos;
}

kx::fb::ServiceRequest RestoreRequest(const TkxMorvane& engine, const std::string& backup,
                                      const std::string& database, const std::string& fixFssCharacterSet) {
    const TkxConnectionInformation& settings = engine.ConnectionInformation;
    kx::fb::ServiceRequest request(spb::kActionRestore);
    request.AddText(spb::kBackupFile, backup).AddText(spb::kDatabaseName, database);
    request.AddInteger(spb::kOptions, kRestoreReplace);
    // Verbose: the records restored per table are what the conversion checks its result against.
    request.AddFlag(spb::kVerbose);
    if (!fixFssCharacterSet.empty()) {
        request.AddText(spb::kRestoreFixFssData, fixFssCharacterSet);
        request.AddText(spb::kRestoreFixFssMetadata, fixFssCharacterSet);
    }
    if (settings.PageSize > 0)
        request.AddInteger(spb::kRestorePageSize, static_cast<std::uint32_t>(settings.PageSize));
    if (settings.NumBuffers > 0) {
        request.AddInteger(spb::kRestoreBuffers, static_cast<std::uint32_t>(settings.NumBuffers));
    }
    return request;
}

}  // namespace

namespace kx {

// Firebird 3.0's embedded restore of a truncated backup reports success and leaves a database that is still
// shut down; only a database brought on line at the end was restored completely.
void CheckRestoreFinished(const std::string& database, const std::vector<std::string>& notices) {
    std::optional<DatabaseHeader> header;
    try {
        header = ReadDatabaseHeader(database);
    } catch (const std::exception&) {
        // No file to read: nothing was restored.
    }
    if (header && !header->shutdown) return;
    std::vector<std::string> detail{Format(GetAddedText(AddedText::RestoreUnfinished), {database})};
    detail.insert(detail.end(), notices.begin(), notices.end());
    throw std::runtime_error(ErrorText(lsDatabaseRestoreProcessError, JoinLines(detail)));
}

std::string FixFssFromTheStart(const TkxMorvane& engine, const std::string& backup) {
    return SourceTextMayBeMalformed(engine, backup)
               ? LegacyTextCharacterSet(engine.ConnectionInformation.CharacterSet)
               : "";
}

std::string LegacyTextCharacterSet(const std::string& connectionCharacterSet) {
    const std::string name = UpperAscii(connectionCharacterSet);
    return name.empty() || name == "NONE" || name == "OCTETS" ? "WIN1251" : name;
}

std::vector<std::string> RunServiceAction(const TkxMorvane& engine, fb::Client& client,
                                          const fb::ServiceRequest& request) {
    const ActionStopCheck stopRequested(engine);
    fb::Service service(client);
    service.Attach(kLoginUser, TkxConfigFileManager::ReadPassword());
    // The library puts in interrupt handlers of its own when it attaches; Ctrl+C stays the program's.
    InstallStopRequestHandlers();
    const platform::DetachedStandardStreams consoleKeptAway;
    service.Start(request);
    ShownProgress progress(engine);
    std::vector<std::string> lines;
    while (auto line = service.NextLine(kStopCheckEvery)) {
        if (stopRequested()) {
            service.Detach();
            throw EkxInterruptConvertProcess(StoppedOnRequest());
        }
        if (!line->empty()) {
            progress.Take(*line);
            lines.push_back(std::move(*line));
        }
        progress.ShowWhenDue();
    }
    // An action that prints nothing has ended before the loop looked: a stop during it is a stop all the
    // same.
    if (stopRequested()) throw EkxInterruptConvertProcess(StoppedOnRequest());
    return lines;
}

namespace {

// A failed flush is known to pass on a second try.
std::string FlushNotice() { return "\r\n\r\n" + GetAddedText(AddedText::FlushErrorNotice); }

}  // namespace

std::vector<std::string> RunRestoreAttempts(const TkxMorvane& engine,
                                            const std::function<std::vector<std::string>()>& attempt) {
    std::this_thread::sleep_for(kRestorePause);
    try {
        return attempt();
    } catch (const std::exception& e) {
        if (!IsFlushError(e)) throw std::runtime_error(ErrorText(lsDatabaseRestoreProcessError, e.what()));
        engine.PlainMessage(
            ErrorText(lsDatabaseRestoreProcessError,
                      Format("%s%s\r\n%s: %s%s",
                             {e.what(), FlushNotice(), LongTimeText(),
                              GetLocalizedString(lsDatabaseRestoreProcess), SecondAttemptSuffix()})));
    }
    std::this_thread::sleep_for(kRestorePause);
    try {
        return attempt();
    } catch (const std::exception& e) {
        const std::string advice =
            IsFlushError(e) ? FlushNotice() + "\r\n" + GetAddedText(AddedText::FlushErrorAdvice) : "";
        throw std::runtime_error(ErrorText(lsDatabaseRestoreProcessError, e.what() + advice));
    }
}

void ConfirmServiceOutput(const TkxMorvane& engine, TkxLocalizedStringID headline,
                          const std::vector<std::string>& notices) {
    if (notices.empty()) return;
    const std::string output = JoinLines(notices);
    const std::string question = GetLocalizedString(headline) + "\r\n" +
                                 LimitTextLines(output, kQuestionLines) + "\r\n" +
                                 GetLocalizedString(lsContinueConvertingQuestion);
    if (!CurrentUserInteraction().AskYesNo(question))
        throw EkxInterruptConvertProcess(ErrorText(headline, output));
    engine.Message(ErrorText(headline, output));
}

}  // namespace kx

void TkxMorvane::BackupWithService(const std::string& database, const std::string& backup) {
    UnloadIBServer();
    LoadIBServer(ServerKind);
    const kx::UnloadScope unload(*this);
    std::vector<std::string> lines;
    try {
        kx::fb::ServiceRequest request(spb::kActionBackup);
        request.AddText(spb::kDatabaseName, database).AddText(spb::kBackupFile, backup);
        request.AddInteger(
            spb::kOptions,
            kBackupOptions | (kx::KnowsDatabaseTriggers(ServerKind) ? kBackupNoDatabaseTriggers : 0));
        request.AddFlag(spb::kVerbose);
        Message(GetLocalizedString(lsDatabaseBackupProcess));
        lines = kx::RunServiceAction(*this, impl_->Client(), request);
    } catch (const std::exception& e) {
        throw std::runtime_error(kx::ErrorText(lsDatabaseBackupProcessError, e.what()));
    }
    const kx::GbakOutput output = kx::ReadGbakOutput(lines);
    RecordCounts = output.Records;
    kx::ConfirmServiceOutput(*this, lsDatabaseBackupProcessError, output.Notices);
}

void TkxMorvane::Restore(const std::string& backup, const std::string& database) {
    LoadIBServer(ServerKind);
    const kx::UnloadScope unload(*this);
    const std::string fixCharacterSet = FixFssCharacterSet(*this);
    const bool fixFirst = !fixCharacterSet.empty() && SourceTextMayBeMalformed(*this, backup);
    const auto restoreWith = [&](const std::string& fix) {
        const kx::fb::ServiceRequest request = RestoreRequest(*this, backup, database, fix);
        return kx::RunRestoreAttempts(*this,
                                      [&] { return kx::RunServiceAction(*this, impl_->Client(), request); });
    };
    Message(GetLocalizedString(lsDatabaseRestoreProcess));
    std::vector<std::string> lines;
    try {
        lines = restoreWith(fixFirst ? fixCharacterSet : "");
    } catch (const std::exception& e) {
        // Correct text must not be re-encoded: the fix goes only where the new server finds malformed text.
        if (fixFirst || fixCharacterSet.empty() || !IsMalformedStringError(e)) throw;
        Message(kx::Format(kx::GetAddedText(kx::AddedText::RestoreAgainWithFixFss), {fixCharacterSet}));
        lines = restoreWith(fixCharacterSet);
    }
    const kx::GbakOutput output = kx::ReadGbakOutput(lines);
    kx::CheckRestoreFinished(database, output.Notices);
    RecordCounts = output.Records;
    kx::ConfirmServiceOutput(*this, lsDatabaseRestoreProcessError, output.Notices);
}
