// Before a conversion: the summary of what is going to happen, and the check of the room the work files need.
#include <cmath>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "control/kxSourceConnection.h"
#include "platform/kxFileSystem.h"

namespace {

constexpr std::int64_t kBytesPerMegabyte = 1048576;
constexpr double kBackupSourceSpaceFactor = 4;
constexpr double kDatabaseSourceSpaceFactor = 2;
constexpr const char* kLabelValueLine = "  %0:s %1:s";
constexpr const char* kLabelNumberUnitLine = "  %0:s %1:d %2:s";

std::int64_t RoundBytes(double bytes) { return static_cast<std::int64_t>(std::llround(bytes)); }

std::string SpaceAmountText(TkxLocalizedStringID label, std::int64_t bytes) {
    return kx::Format("%s %s %s", {GetLocalizedString(label), FormatMegabytes(bytes),
                                   GetLocalizedString(lsDiskSpaceQuantifier)});
}

// Raises EkxNeedFreeSpace with the message when the file system of `path` lacks room for `bytes`.
void RequireFreeSpace(const std::string& path, std::int64_t bytes, const std::string& message) {
    if (TkxFileSystemHelper::GetDiskSpaceShortage(path, bytes) > 0) throw EkxNeedFreeSpace(message);
}

std::string WorkFileShortageMessage(TkxLocalizedStringID headline, const std::string& fileName,
                                    std::int64_t bytes) {
    return GetLocalizedString(headline) + "\r\n" + fileName + "\r\n\r\n" +
           SpaceAmountText(lsWantDiskSpace, bytes);
}

}  // namespace

std::string FormatMegabytes(std::int64_t bytes) {
    const std::int64_t megabytes = bytes / kBytesPerMegabyte;
    return megabytes > 0 ? std::to_string(megabytes) : "<1";
}

void TkxMorvaneController::PrepareConversion() {
    if (Started) return;
    TkxMorvane& engine = *engine_;
    if (TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        PrintBackupSummary();
        return;
    }
    ConnectWithOldestFittingKit(engine);
    TkxConnectionScope connection(engine);
    engine.SourceServerKind = GetServerKindByODS(engine.GetODSVersion());
    engine.SourceCharset = engine.GetCharset();
    PrintDatabaseSummary();
}

void TkxMorvaneController::PrintLine(const std::string& pattern, const std::vector<kx::FormatArg>& args) {
    console_.WriteLn(kx::Format(pattern, args));
}

void TkxMorvaneController::PrintBackupSummary() {
    const TkxMorvane& engine = *engine_;
    console_.WriteLn(GetLocalizedString(lsDatabasePreprocessInformation));
    PrintLine(kLabelValueLine, {GetLocalizedString(lsOriginalBackup), engine.DatabaseName()});
    PrintLine("  %0:s < %1:s >",
              {GetLocalizedString(lsOriginalServerVersion), GetLocalizedString(lsUnknownParameterValue)});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsNewServerVersion), ServerName(skFirebird30)});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsBackupName), engine.BackupName});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsResultDatabaseName), engine.CopyName});
    PrintFoundFiles();
}

void TkxMorvaneController::PrintFoundFiles() {
    for (const std::string& line : foundFiles_) console_.WriteLn(line);
}

void TkxMorvaneController::PrintDatabaseSummary() {
    TkxMorvane& engine = *engine_;
    console_.WriteLn(GetLocalizedString(lsDatabasePreprocessInformation));
    PrintLine(kLabelValueLine, {GetLocalizedString(lsOriginalDatabase), engine.DatabaseName()});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsBAKDatabaseCopy), engine.BakName});
    PrintLine(kLabelValueLine,
              {GetLocalizedString(lsOriginalDBVersion), GetODSVersionName(engine.GetODSVersion())});
    PrintLine(kLabelValueLine,
              {GetLocalizedString(lsOriginalServerVersion), ServerName(engine.SourceServerKind)});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsNewServerVersion), ServerName(skFirebird30)});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsBackupName), engine.BackupName});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsTempDatabaseName), engine.CopyName});
    PrintLine(kLabelNumberUnitLine, {GetLocalizedString(lsPageSize), std::int64_t{engine.GetPageSize()},
                                     GetLocalizedString(lsPageSize_02)});
    // The summary shows the source; the new database's page size, when it differs, gets a line of its own.
    if (engine.ConnectionInformation.PageSize > 0 &&
        engine.ConnectionInformation.PageSize != engine.GetPageSize()) {
        PrintLine(kLabelNumberUnitLine,
                  {GetAddedText(TkxAddedText::NewPageSize),
                   std::int64_t{engine.ConnectionInformation.PageSize}, GetLocalizedString(lsPageSize_02)});
    }
    PrintLine(kLabelNumberUnitLine, {GetLocalizedString(lsBufferSize), std::int64_t{engine.GetNumBuffers()},
                                     GetLocalizedString(lsBufferSize_02)});
    PrintLine(kLabelValueLine, {GetLocalizedString(lsCharacterSet), engine.GetCharset()});
    PrintFoundFiles();
}

void TkxMorvaneController::CheckFreeSpace(bool preview) {
    const TkxMorvane& engine = *engine_;
    double factor = kBackupSourceSpaceFactor;
    if (!TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        if (engine.SourceServerKind == skUnknown && !preview) {
            throw EkxUnknownServerVersion(GetLocalizedString(lsUnknownServerType));
        }
        factor = kDatabaseSourceSpaceFactor;
    }
    const std::int64_t need =
        RoundBytes(static_cast<double>(TkxFileSystemHelper::GetFileSize64(engine.DatabaseName())) * factor);
    if (kx::fs::SameDrive(engine.CopyName, engine.BackupName)) {
        RequireFreeSpace(engine.CopyName, need,
                         GetLocalizedString(lsNoDiskSpaceForTempFiles) + "\r\n\r\n" +
                             SpaceAmountText(lsWantDiskSpace, need));
    } else {
        // The backup is about a third of the database, the copy the database itself.
        const std::int64_t backupNeed = RoundBytes(static_cast<double>(need) / 3);
        const std::int64_t copyNeed = RoundBytes(static_cast<double>(need) * 2 / 3);
        RequireFreeSpace(engine.BackupName, backupNeed,
                         WorkFileShortageMessage(lsNoDiskSpaceForBackup, engine.BackupName, backupNeed));
        RequireFreeSpace(engine.CopyName, copyNeed,
                         WorkFileShortageMessage(lsNoDiskSpaceForDBCopy, engine.CopyName, copyNeed));
    }
    if (!preview) CheckWorkFileDirectories();
}

void TkxMorvaneController::CheckWorkFileDirectories() {
    TkxFileSystemHelper::CheckPathAccessible(engine_->CopyName);
    TkxFileSystemHelper::CheckPathAccessible(engine_->BackupName);
}
