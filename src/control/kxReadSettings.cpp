// Reading the settings: the wizard's controls, or the switches of a console run with the source asked for on
// the console; and the defaults read from a database source.
#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "control/detail/kxSourceConnection.h"
#include "control/kxMorvaneController_unit.h"
#include "control/kxWorkFiles.h"
#include "firebird/kxDatabaseHeader.h"
#include "platform/kxFileSystem.h"

namespace {

constexpr std::int32_t kMinimumPageSize = 4096;
constexpr const char* kBackupSourceCharacterSet = "WIN1251";
constexpr const char* kKeptSourceExtension = "bak";

// The whole text as a 32-bit decimal integer, with the conversion error's message otherwise.
std::int32_t StrToInt(const std::string& text) {
    std::int32_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (begin != end && *begin == '+') ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        throw std::runtime_error(kx::Format("'%s' is not a valid integer value", {text}));
    }
    return value;
}

// The page sizes Firebird 3.0 creates databases with.
constexpr std::int32_t kPageSizes[] = {4096, 8192, 16384};

// A smaller size is raised to the smallest the new server takes; a size it cannot take at all is refused
// before any work, not at the restore after all of it.
std::int32_t ValidPageSize(std::int32_t value) {
    const std::int32_t size = std::max(value, kMinimumPageSize);
    if (std::find(std::begin(kPageSizes), std::end(kPageSizes), size) == std::end(kPageSizes)) {
        throw std::runtime_error(
            kx::Format(kx::GetAddedText(kx::AddedText::PageSizeRefused), {std::int64_t{size}}));
    }
    return size;
}

std::int32_t PageSizeOf(const std::string& value, std::int32_t fallback) {
    return ValidPageSize(value.empty() ? fallback : StrToInt(value));
}

std::int32_t NumBuffersOf(const std::string& value, std::int32_t fallback) {
    return value.empty() ? fallback : StrToInt(value);
}

// The page size of the database in the backup; the default when the file does not tell (the restore then
// reports what is wrong with it).
std::int32_t BackupPageSize(const std::string& backup) {
    try {
        return kx::ReadBackupPageSize(backup).value_or(TkxConfigFileManager::DefaultPageSize);
    } catch (const std::exception&) {
        return TkxConfigFileManager::DefaultPageSize;
    }
}

// A name given on the command line or typed, made absolute against the current directory.
std::string AbsoluteName(const std::string& name) {
    return name.empty() ? name : kx::fs::ExpandFileName(name);
}

// The Firebird servers take file names in UTF-8 only; another name would fail deep in the work with a
// transliteration error.
void RequireUtf8Name(const std::string& name) {
    if (!kx::IsValidUtf8(name))
        throw std::runtime_error(kx::Format(kx::GetAddedText(kx::AddedText::NameNotUtf8), {name}));
}

// Blanks and control characters at both ends and every double quote removed.
std::string CleanPathAnswer(const std::string& answer) {
    std::string path = kx::Trim(answer);
    std::erase(path, '"');
    return path;
}

}  // namespace

void TkxMorvaneController::ReadSettings() {
    if (Started) return;
    if (view_ == nullptr) {
        ReadConsoleSettings();
    } else if (view_->ActivePage() == kx::WizardPage::Files) {
        ReadViewFileSettings();
    } else {
        ReadViewPageSettings();
    }
}

void TkxMorvaneController::TakeSourceName(const std::string& name) {
    TkxMorvane& engine = *engine_;
    // Every name is absolute from here on, so a later change of the current directory cannot move it.
    engine.SetDatabaseName(name);
    RequireUtf8Name(engine.DatabaseName());
    engine.OriginalName = engine.DatabaseName();
    MarkSourceInUse();
    ChooseWorkFileNames();
    if (TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        engine.BakName = engine.OriginalName;
        engine.ResultName = engine.CopyName;
    } else {
        ChooseKeptName();
        engine.ResultName = engine.OriginalName;
        CheckSourceHeader();
    }
}

void TkxMorvaneController::ReadConsoleSettings() {
    ReadConsoleDatabaseName();
    TkxMorvane& engine = *engine_;
    const std::string pageSize = console_->ParamValue("PAGE");
    const std::string numBuffers = console_->ParamValue("BUFF");
    const std::string characterSet = console_->ParamValue("CHARSET");
    if (TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        // A backup keeps its own page size unless the user asks for another: a smaller one makes the restore
        // ask whether to go on.
        const int backupPageSize = BackupPageSize(engine.DatabaseName());
        engine.ConnectionInformation = {PageSizeOf(pageSize, backupPageSize),
                                        NumBuffersOf(numBuffers, TkxConfigFileManager::DefaultNumBuffers),
                                        characterSet.empty() ? kBackupSourceCharacterSet : characterSet};
    } else {
        ReadDatabaseSourceDefaults(pageSize, numBuffers, characterSet);
    }
    InstallConsoleCallbacks();
}

void TkxMorvaneController::ReadViewFileSettings() {
    const std::optional<std::string> file = view_->FocusedFile();
    if (file && !file->empty()) {
        TakeSourceName(*file);
    } else {
        engine_->SetDatabaseName("");
        engine_->OriginalName.clear();
    }
    InstallViewCallbacks();
}

void TkxMorvaneController::ReadViewPageSettings() {
    TkxMorvane& engine = *engine_;
    const kx::SourceTexts texts = view_->SourceTexts();
    engine.CopyName = AbsoluteName(kx::Trim(texts.TempDatabaseName));
    engine.BackupName = AbsoluteName(kx::Trim(texts.BackupName));
    if (TkxFileSystemHelper::IsBackup(engine.DatabaseName())) {
        engine.ResultName = engine.CopyName;
        // The restore takes the page size and the buffers the backup holds.
        engine.ConnectionInformation = {-1, -1, ""};
    } else {
        engine.ConnectionInformation = {ValidPageSize(StrToInt(kx::Trim(texts.PageSize))),
                                        StrToInt(kx::Trim(texts.NumBuffers)), kx::Trim(texts.CharacterSet)};
    }
}

void TkxMorvaneController::MarkSourceInUse() {
    sourceInUse_.reset();
    sourceInUse_ = std::make_unique<kx::fs::InUseMark>(engine_->DatabaseName());
    if (sourceInUse_->HeldElsewhere()) {
        throw std::runtime_error(
            kx::Format(kx::GetAddedText(kx::AddedText::SourceInUse), {engine_->DatabaseName()}));
    }
}

void TkxMorvaneController::CheckSourceHeader() const {
    std::optional<kx::DatabaseHeader> header;
    try {
        header = kx::ReadDatabaseHeader(engine_->DatabaseName());
    } catch (const std::exception&) {
        // A file that cannot be read is reported by the engine that tries to open it.
    }
    if (!header) return;
    // An engine that trusts a damaged header may crash before it can say what is wrong.
    if (const auto fault = kx::ImplausibleHeaderField(
            *header, static_cast<std::uint64_t>(kx::fs::FileSize(engine_->DatabaseName())))) {
        throw std::runtime_error(
            kx::Format(kx::GetAddedText(kx::AddedText::DamagedHeader), {engine_->DatabaseName(), *fault}));
    }
    const TkxServerKind source =
        GetServerKindByODS(kx::GetODSVersionByNumbers(header->odsMajor, header->odsMinor));
    if (source == skUnknown || TkxFileSystemHelper::WorkKitFor(source) != skUnknown) return;
    const TkxServerKind needed = kx::NewestOldKitFor(source);
    throw std::runtime_error(kx::Format(
        kx::GetAddedText(kx::AddedText::KitNeeded),
        {engine_->DatabaseName(), std::to_string(header->odsMajor) + "." + std::to_string(header->odsMinor),
         ServerName(needed), TkxFileSystemHelper::GetServerDirectory(needed)}));
}

void TkxMorvaneController::HoldSource() {
    if (sourceInUse_) sourceInUse_->Hold();
}

void TkxMorvaneController::ReleaseSource() { sourceInUse_.reset(); }

std::string TkxMorvaneController::WorkFileNameFor(const std::string& switchName, const std::string& usual) {
    // The wizard names its work files on its settings page, after they have been chosen here.
    const std::string given = console_ != nullptr ? AbsoluteName(console_->ParamValue(switchName)) : "";
    RequireUtf8Name(given);
    // What an earlier run or the user left at the usual name is named in the summary, and left alone.
    if (given.empty() && kx::fs::PathTaken(usual)) {
        foundFiles_.push_back(kx::Format(kx::GetAddedText(kx::AddedText::FoundAndKept), {usual}));
        foundFiles_.push_back(kx::GetAddedText(switchName == "COPY" ? kx::AddedText::FoundWorkCopy
                                                                    : kx::AddedText::FoundWorkBackup));
    }
    const std::string name = kx::ChooseWorkFileName(given, usual);
    if (given.empty()) chosenWorkNames_[name] = usual;
    return name;
}

std::string TkxMorvaneController::AnotherWorkFileName(const std::string& taken) {
    const auto chosen = chosenWorkNames_.find(taken);
    if (chosen == chosenWorkNames_.end()) return "";
    const std::string usual = chosen->second;
    const std::string next = TkxFileSystemHelper::FreeName(usual);
    chosenWorkNames_[next] = usual;
    return next;
}

void TkxMorvaneController::ChooseWorkFileNames() {
    TkxMorvane& engine = *engine_;
    foundFiles_.clear();
    chosenWorkNames_.clear();
    engine.CopyName = WorkFileNameFor("COPY", TkxFileSystemHelper::GetCopyFileName(engine.DatabaseName()));
    engine.BackupName =
        WorkFileNameFor("BACKUP", TkxFileSystemHelper::GetBackupFileName(engine.DatabaseName()));
    if (engine.CopyName == engine.BackupName) {
        throw std::runtime_error(
            kx::Format("The work copy and the work backup must differ: %s", {engine.CopyName}));
    }
    if (engine.CopyName.size() > kx::kLongestDatabasePath) {
        throw std::runtime_error(kx::Format(kx::GetAddedText(kx::AddedText::PathTooLong),
                                            {engine.CopyName, std::int64_t{kx::kLongestDatabasePath}}));
    }
}

void TkxMorvaneController::ChooseKeptName() {
    TkxMorvane& engine = *engine_;
    const std::string usual =
        TkxFileSystemHelper::AddFileExtension(engine.OriginalName, kKeptSourceExtension);
    engine.BakName = TkxFileSystemHelper::FreeName(usual);
    if (kx::fs::SameFile(usual, engine.OriginalName)) {
        foundFiles_.push_back(kx::Format(kx::GetAddedText(kx::AddedText::SourceSecondName), {usual}));
    }
}

void TkxMorvaneController::ReadConsoleDatabaseName() {
    std::string name = console_->ParamValue("DB");
    while (name.empty()) name = AskDatabasePath();
    TakeSourceName(name);
}

std::string TkxMorvaneController::AskDatabasePath() {
    const auto answer = console_->ReadLn(GetLocalizedString(lsEnterDatabasePath));
    // At the end of the input nobody can answer any more: asking again would never end.
    if (!answer) throw kx::EndProgram(1);
    const std::string path = CleanPathAnswer(*answer);
    if (!path.empty() && (path.front() == 'Q' || path.front() == 'q')) throw kx::EndProgram(1);
    return path;
}

void TkxMorvaneController::ReadDatabaseSourceDefaults(const std::string& pageSize,
                                                      const std::string& numBuffers,
                                                      const std::string& characterSet) {
    TkxMorvane& engine = *engine_;
    // The source is opened the way the preparation opens it, so that a source only the old kit reads works
    // too.
    const kx::TemporaryServerScope server(engine);
    kx::ConnectWithOldestFittingKit(engine);
    kx::ConnectionScope connection(engine);
    TkxConnectionInformation information;
    information.PageSize = PageSizeOf(pageSize, engine.GetPageSize());
    information.NumBuffers = NumBuffersOf(numBuffers, engine.GetNumBuffers());
    information.CharacterSet = characterSet.empty() ? engine.GetCharset() : characterSet;
    engine.ConnectionInformation = information;
}
