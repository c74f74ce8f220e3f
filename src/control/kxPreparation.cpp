// Before a conversion: the summary of what is going to happen, and the check of the room the work files need.
#include <algorithm>
#include <cmath>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/detail/kxSourceConnection.h"
#include "control/kxMorvaneController_unit.h"
#include "platform/kxFileSystem.h"

namespace {

constexpr std::int64_t kBytesPerMegabyte = 1048576;
constexpr int kMinimumPageSize = 4096;
constexpr double kBackupSourceSpaceFactor = 4;
constexpr double kDatabaseSourceSpaceFactor = 2;
constexpr const char* kLabelValueLine = "  %0:s %1:s";
constexpr const char* kLabelNumberUnitLine = "  %0:s %1:d %2:s";

// Room a work file's file system must have, and what to say when it lacks it.
struct SpaceNeed {
    std::string path;
    std::int64_t bytes;
    std::string shortageMessage;
};

std::int64_t RoundBytes(double bytes) { return static_cast<std::int64_t>(std::llround(bytes)); }

std::string SpaceAmountText(TkxLocalizedStringID label, std::int64_t bytes) {
    return kx::Format("%s %s %s", {GetLocalizedString(label), FormatMegabytes(bytes),
                                   GetLocalizedString(lsDiskSpaceQuantifier)});
}

std::string WorkFileShortageMessage(TkxLocalizedStringID headline, const std::string& fileName,
                                    std::int64_t bytes) {
    return GetLocalizedString(headline) + "\r\n" + fileName + "\r\n\r\n" +
           SpaceAmountText(lsWantDiskSpace, bytes);
}

// Adds the need to the one of the same file system, whose message then speaks of the work files in all.
void AddSpaceNeed(std::vector<SpaceNeed>& needs, SpaceNeed need) {
    for (SpaceNeed& earlier : needs) {
        if (!kx::fs::SameDrive(earlier.path, need.path)) continue;
        earlier.bytes += need.bytes;
        earlier.shortageMessage = GetLocalizedString(lsNoDiskSpaceForTempFiles) + "\r\n\r\n" +
                                  SpaceAmountText(lsWantDiskSpace, earlier.bytes);
        return;
    }
    needs.push_back(std::move(need));
}

}  // namespace

std::string FormatMegabytes(std::int64_t bytes) {
    const std::int64_t megabytes = bytes / kBytesPerMegabyte;
    return megabytes > 0 ? std::to_string(megabytes) : "<1";
}

void TkxMorvaneController::PrepareConversion() {
    if (Started) return;
    TkxMorvane& engine = *engine_;
    const bool fillControls = view_ != nullptr && view_->ActivePage() == kx::WizardPage::Files;
    if (TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        if (fillControls) ShowSourceTexts();
        ShowSummary(view_ != nullptr ? ViewSummary() : BackupSummary());
        return;
    }
    keepSourceByCopy_ = !kx::fs::HardLinksAllowed(kx::fs::ExtractFileDir(engine.OriginalName));
    const kx::TemporaryServerScope server(engine);
    kx::ConnectWithOldestFittingKit(engine);
    kx::ConnectionScope connection(engine);
    engine.SourceServerKind = GetServerKindByODS(engine.GetODSVersion());
    engine.SourceCharset = engine.GetCharset();
    if (fillControls) ShowSourceTexts();
    ShowSummary(view_ != nullptr ? ViewSummary() : DatabaseSummary());
}

void TkxMorvaneController::ShowSourceTexts() {
    TkxMorvane& engine = *engine_;
    kx::SourceTexts texts;
    texts.OriginalDatabase = engine.DatabaseName();
    texts.NewServerVersion = ServerName(skFirebird30);
    texts.TempDatabaseName = engine.CopyName;
    texts.BackupName = engine.BackupName;
    if (TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        const std::string unknown = kx::Format("< %0:s >", {GetLocalizedString(lsUnknownParameterValue)});
        texts.BakDatabaseCopy = texts.OriginalDBVersion = texts.OriginalServerVersion = unknown;
    } else {
        texts.BakDatabaseCopy = engine.BakName;
        texts.OriginalDBVersion = GetODSVersionName(engine.GetODSVersion());
        texts.OriginalServerVersion = ServerName(engine.SourceServerKind);
        texts.DatabaseProperties = true;
        texts.PageSize = std::to_string(std::max(engine.GetPageSize(), kMinimumPageSize));
        texts.NumBuffers = std::to_string(engine.GetNumBuffers());
        texts.CharacterSet = engine.SourceCharset;
    }
    view_->SetSourceTexts(texts);
}

std::vector<std::string> TkxMorvaneController::ViewSummary() const {
    const kx::SourceTexts texts = view_->SourceTexts();
    const auto line = [](TkxLocalizedStringID label, const std::string& value) {
        return GetLocalizedString(label) + " " + value;
    };
    std::vector<std::string> lines{line(lsOriginalDatabase, texts.OriginalDatabase),
                                   line(lsBAKDatabaseCopy, texts.BakDatabaseCopy),
                                   line(lsOriginalDBVersion, texts.OriginalDBVersion),
                                   line(lsOriginalServerVersion, texts.OriginalServerVersion),
                                   line(lsNewServerVersion, texts.NewServerVersion),
                                   line(lsBackupName, texts.BackupName),
                                   line(lsTempDatabaseName, texts.TempDatabaseName)};
    if (texts.DatabaseProperties) {
        lines.push_back(line(lsPageSize, texts.PageSize) + " " + GetLocalizedString(lsPageSize_02));
        lines.push_back(line(lsBufferSize, texts.NumBuffers) + " " + GetLocalizedString(lsBufferSize_02));
        lines.push_back(line(lsCharacterSet, texts.CharacterSet));
    }
    if (keepSourceByCopy_) lines.push_back(KeptByCopyLine());
    lines.insert(lines.end(), foundFiles_.begin(), foundFiles_.end());
    return lines;
}

std::string TkxMorvaneController::KeptByCopyLine() const {
    return kx::Format(kx::GetAddedText(kx::AddedText::SourceKeptByCopy),
                      {kx::fs::ExtractFileDir(engine_->OriginalName)});
}

void TkxMorvaneController::ShowSummary(const std::vector<std::string>& lines) {
    if (view_ != nullptr) {
        view_->SetSummary(lines);
        return;
    }
    for (const std::string& line : lines) console_->WriteLn(line);
}

std::vector<std::string> TkxMorvaneController::BackupSummary() const {
    const TkxMorvane& engine = *engine_;
    std::vector<std::string> lines{
        GetLocalizedString(lsDatabasePreprocessInformation),
        kx::Format(kLabelValueLine, {GetLocalizedString(lsOriginalBackup), engine.DatabaseName()}),
        kx::Format("  %0:s < %1:s >", {GetLocalizedString(lsOriginalServerVersion),
                                       GetLocalizedString(lsUnknownParameterValue)}),
        kx::Format(kLabelValueLine, {GetLocalizedString(lsNewServerVersion), ServerName(skFirebird30)}),
        kx::Format(kLabelValueLine, {GetLocalizedString(lsBackupName), engine.BackupName}),
        kx::Format(kLabelValueLine, {GetLocalizedString(lsResultDatabaseName), engine.CopyName})};
    lines.insert(lines.end(), foundFiles_.begin(), foundFiles_.end());
    return lines;
}

std::vector<std::string> TkxMorvaneController::DatabaseSummary() {
    TkxMorvane& engine = *engine_;
    const auto valueLine = [](TkxLocalizedStringID label, const std::string& value) {
        return kx::Format(kLabelValueLine, {GetLocalizedString(label), value});
    };
    const auto numberLine = [](const std::string& label, std::int64_t number, TkxLocalizedStringID unit) {
        return kx::Format(kLabelNumberUnitLine, {label, number, GetLocalizedString(unit)});
    };
    std::vector<std::string> lines{
        GetLocalizedString(lsDatabasePreprocessInformation),
        valueLine(lsOriginalDatabase, engine.DatabaseName()),
        valueLine(lsBAKDatabaseCopy, engine.BakName),
        valueLine(lsOriginalDBVersion, GetODSVersionName(engine.GetODSVersion())),
        valueLine(lsOriginalServerVersion, ServerName(engine.SourceServerKind)),
        valueLine(lsNewServerVersion, ServerName(skFirebird30)),
        valueLine(lsBackupName, engine.BackupName),
        valueLine(lsTempDatabaseName, engine.CopyName),
        numberLine(GetLocalizedString(lsPageSize), engine.GetPageSize(), lsPageSize_02)};
    // The summary shows the source; the new database's page size, when it differs, gets a line of its own.
    if (engine.ConnectionInformation.PageSize > 0 &&
        engine.ConnectionInformation.PageSize != engine.GetPageSize()) {
        lines.push_back(numberLine(kx::GetAddedText(kx::AddedText::NewPageSize),
                                   engine.ConnectionInformation.PageSize, lsPageSize_02));
    }
    lines.push_back(numberLine(GetLocalizedString(lsBufferSize), engine.GetNumBuffers(), lsBufferSize_02));
    lines.push_back(valueLine(lsCharacterSet, engine.GetCharset()));
    if (keepSourceByCopy_) lines.push_back(KeptByCopyLine());
    lines.insert(lines.end(), foundFiles_.begin(), foundFiles_.end());
    return lines;
}

void TkxMorvaneController::CheckFreeSpace(bool preview) {
    const TkxMorvane& engine = *engine_;
    const bool databaseSource = !TkxFileSystemHelper::IsBackup(engine.DatabaseName());
    double factor = kBackupSourceSpaceFactor;
    if (databaseSource) {
        if (engine.SourceServerKind == skUnknown && !preview) {
            throw EkxUnknownServerVersion(GetLocalizedString(lsUnknownServerType));
        }
        factor = kDatabaseSourceSpaceFactor;
    }
    const std::int64_t sourceSize = TkxFileSystemHelper::GetFileSize64(engine.DatabaseName());
    const std::int64_t need = RoundBytes(static_cast<double>(sourceSize) * factor);
    std::vector<SpaceNeed> needs;
    if (kx::fs::SameDrive(engine.CopyName, engine.BackupName)) {
        needs.push_back({engine.CopyName, need,
                         GetLocalizedString(lsNoDiskSpaceForTempFiles) + "\r\n\r\n" +
                             SpaceAmountText(lsWantDiskSpace, need)});
    } else {
        // The backup is about a third of the database, the copy the database itself.
        const std::int64_t backupNeed = RoundBytes(static_cast<double>(need) / 3);
        const std::int64_t copyNeed = RoundBytes(static_cast<double>(need) * 2 / 3);
        AddSpaceNeed(needs, {engine.BackupName, backupNeed,
                             WorkFileShortageMessage(lsNoDiskSpaceForBackup, engine.BackupName, backupNeed)});
        AddSpaceNeed(needs, {engine.CopyName, copyNeed,
                             WorkFileShortageMessage(lsNoDiskSpaceForDBCopy, engine.CopyName, copyNeed)});
    }
    if (databaseSource) {
        // Beside the source: the result copied from another file system, and a copy of the source where the
        // file system gives no second name.
        if (!kx::fs::SameDrive(engine.CopyName, engine.OriginalName)) {
            AddSpaceNeed(needs,
                         {engine.OriginalName, sourceSize,
                          WorkFileShortageMessage(lsNoDiskSpaceForDBCopy, engine.OriginalName, sourceSize)});
        }
        if (keepSourceByCopy_) {
            AddSpaceNeed(needs,
                         {engine.BakName, sourceSize,
                          WorkFileShortageMessage(lsNoDiskSpaceForDBCopy, engine.BakName, sourceSize)});
        }
    }
    // The wizard's preview shows the need and a shortage instead of stopping.
    const bool showOnly = preview && view_ != nullptr;
    std::string summary;
    bool shortage = false;
    for (const SpaceNeed& each : needs) {
        if (!summary.empty()) summary += ", ";
        summary += kx::Format("%s %s %s", {kx::fs::VolumeName(each.path), FormatMegabytes(each.bytes),
                                           GetLocalizedString(lsDiskSpaceQuantifier)});
        if (TkxFileSystemHelper::GetDiskSpaceShortage(each.path, each.bytes) <= 0) continue;
        if (!showOnly) throw EkxNeedFreeSpace(each.shortageMessage);
        shortage = true;
    }
    if (!preview) CheckWorkFileDirectories();
    if (!showOnly) return;
    if (shortage) summary += " - " + GetLocalizedString(lsNoDiskSpaceForTempFiles);
    view_->SetNeedFreeSpace(summary);
}

void TkxMorvaneController::CheckWorkFileDirectories() {
    TkxFileSystemHelper::CheckPathAccessible(engine_->CopyName);
    TkxFileSystemHelper::CheckPathAccessible(engine_->BackupName);
}
