// The program's configuration files: the user copy in "Data" wins over the shipped default in "DefData".
// Every operation opens the file anew; nothing is cached.
#include <array>

#include "base/kxIniFile.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "engine/kxUserInteraction.h"
#include "platform/kxFileSystem.h"

namespace fs = kx::fs;

namespace {

constexpr std::array<const char*, 6> kConfigFileNames{
    "languages.ini", "substitute.ini", "data.ini", "firebird.conf", "tovax.so", "ib_udf.so",
};

constexpr char kSubstituteSection[] = "SUBSTITUTE";
constexpr char kDeleteUDFSection[] = "DELETE_UDF";
constexpr char kConnectionSection[] = "CONNECTION";

// The three INI files have a user copy; the others live in the program directory only.
bool HasUserCopy(TkxConfigFileKind kind) { return kind <= cfData; }

std::string FileNameOf(TkxConfigFileKind kind) {
    return kind < kConfigFileNames.size() ? kConfigFileNames[kind] : "";
}

std::string DataDirectory() { return TkxFileSystemHelper::GetProgramDirectory() + "Data"; }

// An empty copy counts as missing, so a truncated user file never hides the default.
bool IsUsableFile(const std::string& path) {
    return !path.empty() && fs::FileExists(path) && fs::FileSize(path) > 0;
}

std::string WithPath(const std::string& message, const std::string& path) {
    return message + "\r\n  " + path;
}

std::string NamePart(const std::string& line) { return line.substr(0, line.find('=')); }

std::string ValuePart(const std::string& line) {
    const auto equals = line.find('=');
    return equals == std::string::npos ? "" : line.substr(equals + 1);
}

// One key per name, with the value of the name's first line; a line that names nothing is no function.
std::vector<std::pair<std::string, std::string>> FunctionEntries(const kx::StringList& list) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& line : list) {
        const std::string name = NamePart(line);
        if (kx::Trim(name).empty()) continue;
        bool seen = false;
        for (const auto& entry : entries) seen = seen || kx::SameText(entry.first, name);
        if (!seen) entries.emplace_back(name, ValuePart(line));
    }
    return entries;
}

// A section header standing without keys is the list written empty, not a broken file.
void ReadFunctionList(const char* section, kx::StringList& list,
                      const std::string& path = TkxFileSystemHelper::GetConfigFileName(cfSubstitute)) {
    const kx::IniFile ini(path);
    if (ini.SectionExists(section)) {
        list = ini.ReadSectionValues(section);
    } else if (ini.SectionHeaderExists(section)) {
        list.clear();
    } else {
        throw EkxConfigFileReadError(WithPath(GetLocalizedString(lsWrongSubstituteFile), path));
    }
}

// An empty list keeps the bare header, so that the next read gives an empty list.
void WriteFunctionList(const char* section, const kx::StringList& list) {
    const std::string path = TkxFileSystemHelper::GetUserConfigFileName(cfSubstitute);
    if (path.empty()) return;
    kx::IniFile(path).ReplaceSection(section, FunctionEntries(list));
}

// Pieces between commas are kept even when empty; a blank tail after the last comma is dropped.
std::vector<std::string> SplitCodePages(const std::string& text) {
    std::vector<std::string> items;
    const std::string value = kx::Trim(text);
    std::size_t start = 0;
    for (auto comma = value.find(','); comma != std::string::npos; comma = value.find(',', start)) {
        items.push_back(kx::Trim(value.substr(start, comma - start)));
        start = comma + 1;
    }
    if (const std::string tail = kx::Trim(value.substr(start)); !tail.empty()) items.push_back(tail);
    return items;
}

int ReadConnectionInteger(const char* key, int fallback) {
    return kx::IniFile(TkxFileSystemHelper::GetConfigFileName(cfData))
        .ReadInteger(kConnectionSection, key, fallback);
}

}  // namespace

bool TkxFileSystemHelper::ForceDataDirectory() {
    const std::string directory = DataDirectory();
    if (!fs::DirectoryExists(directory)) fs::CreateDirectory(directory);
    return fs::DirectoryExists(directory);
}

std::string TkxFileSystemHelper::GetUserConfigFileName(TkxConfigFileKind kind) {
    if (!HasUserCopy(kind) || !ForceDataDirectory()) return "";
    return fs::IncludeTrailingSeparator(DataDirectory()) + FileNameOf(kind);
}

std::string TkxFileSystemHelper::GetDefaultConfigFileName(TkxConfigFileKind kind) {
    const std::string name = FileNameOf(kind);
    if (name.empty()) return "";
    if (!HasUserCopy(kind)) return GetProgramDirectory() + name;
    return GetProgramDirectory() + "DefData" + fs::Separator() + name;
}

std::string TkxFileSystemHelper::GetConfigFileName(TkxConfigFileKind kind) {
    const std::string defaultPath = GetDefaultConfigFileName(kind);
    const std::string userPath = GetUserConfigFileName(kind);
    if (IsUsableFile(userPath)) return userPath;
    if (IsUsableFile(defaultPath)) return defaultPath;
    throw EkxConfigFileReadError(GetLocalizedString(lsFileNotFound) + ":\r\n  " + defaultPath + "\r\n  " +
                                 userPath);
}

void TkxConfigFileManager::ReadLanguageList(kx::StringList& list) {
    try {
        list = kx::IniFile(TkxFileSystemHelper::GetConfigFileName(cfLanguages)).ReadSections();
    } catch (const EkxConfigFileReadError& error) {
        kx::CurrentUserInteraction().ShowWarning(error.what());
    }
}

void TkxConfigFileManager::ReadLanguageSection(const std::string& language, kx::StringList& list) {
    const std::string path = TkxFileSystemHelper::GetConfigFileName(cfLanguages);
    const kx::IniFile ini(path);
    if (!ini.SectionExists(language)) {
        throw EkxConfigFileReadError(
            WithPath(kx::Format(GetLocalizedString(lsLanguageNotFound), {language}), path));
    }
    list = ini.ReadSectionValues(language);
}

void TkxConfigFileManager::ReadSubstituteList(kx::StringList& list) {
    ReadFunctionList(kSubstituteSection, list);
}

void TkxConfigFileManager::WriteSubstituteList(const kx::StringList& list) {
    WriteFunctionList(kSubstituteSection, list);
}

void TkxConfigFileManager::ReadDeleteUDFList(kx::StringList& list) {
    ReadFunctionList(kDeleteUDFSection, list);
}

void TkxConfigFileManager::WriteDeleteUDFList(const kx::StringList& list) {
    WriteFunctionList(kDeleteUDFSection, list);
}

void TkxConfigFileManager::ReadShippedFunctionLists(kx::StringList& substitutions,
                                                    kx::StringList& deletions) {
    const std::string path = TkxFileSystemHelper::GetDefaultConfigFileName(cfSubstitute);
    ReadFunctionList(kSubstituteSection, substitutions, path);
    ReadFunctionList(kDeleteUDFSection, deletions, path);
}

void TkxConfigFileManager::ReadCodePageList(kx::StringList& list) {
    const std::string path = TkxFileSystemHelper::GetConfigFileName(cfData);
    const kx::IniFile ini(path);
    if (!ini.ValueExists(kConnectionSection, "CodePageList")) {
        throw EkxConfigFileReadError(WithPath(GetLocalizedString(lsCharsetListNotFound), path));
    }
    for (auto& item : SplitCodePages(ini.ReadString(kConnectionSection, "CodePageList"))) {
        list.push_back(std::move(item));
    }
}

int TkxConfigFileManager::ReadDefaultNumBuffers() {
    return ReadConnectionInteger("DefaultNumBuffers", DefaultNumBuffers);
}

int TkxConfigFileManager::ReadDefaultPageSize() {
    return ReadConnectionInteger("DefaultPageSize", DefaultPageSize);
}
