// Databases of the host application installed on this machine, found through its registry entry, its
// settings file and its configuration file.
#include <ctime>
#include <exception>
#include <string_view>

#include "base/kxIniFile.h"
#include "base/kxText.h"
#include "engine/kxMorvane_unit.h"
#include "platform/kxFileSystem.h"
#include "platform/kxRegistry.h"

namespace {

constexpr std::string_view kHostKey = "SOFTWARE\\Pellaton\\DSK_KW";
constexpr std::string_view kRunDirectoryValue = "DSKRunDir";
constexpr const char* kSettingsFile = "wb.ini";
constexpr const char* kConfigurationFile = "tallyHub.config";
constexpr int kMonthlyDatabases = 3;
constexpr std::string_view kOfflineOpenTag = "<offlineDB>";
constexpr std::string_view kOfflineCloseTag = "</offlineDB>";

std::chrono::year_month_day LocalToday() {
    const std::time_t now = std::time(nullptr);
    const std::tm local = *std::localtime(&now);
    return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                       std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                       std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

bool AddIfExists(std::vector<std::string>& list, const std::string& path) {
    if (!kx::fs::FileExists(path)) return false;
    list.push_back(path);
    return true;
}

// "JRNyyyymm.gdb": moving back whole months, a day the month lacks changes neither its year nor its month.
std::string MonthlyDatabaseName(std::chrono::year_month month) {
    return kx::Format("JRN%.4d%.2d.gdb", {static_cast<std::int64_t>(static_cast<int>(month.year())),
                                          static_cast<std::int64_t>(static_cast<unsigned>(month.month()))});
}

// The directory the settings file names; empty when it names none or cannot be read.
std::string DatabaseDirectory(const std::string& settingsFile) {
    try {
        const std::string value = kx::IniFile(settingsFile).ReadString("database", "FullPathDatabase");
        return kx::fs::IncludeTrailingSeparator(kx::Trim(value));
    } catch (const std::exception&) {
        // The host application's files are a convenience: without them the user picks the databases himself.
        return {};
    }
}

// Adds the databases the directory holds; returns the path of "KRNU.fdb" when it was added.
std::string AddDirectoryDatabases(std::vector<std::string>& list, const std::string& directory,
                                  std::chrono::year_month_day today) {
    const std::chrono::year_month month{today.year(), today.month()};
    for (int back = 0; back < kMonthlyDatabases; ++back) {
        AddIfExists(list, directory + MonthlyDatabaseName(month - std::chrono::months{back}));
    }
    AddIfExists(list, directory + "JRN_TALV.gdb");
    const std::string fixedOffline = directory + "KRNU.fdb";
    return AddIfExists(list, fixedOffline) ? fixedOffline : std::string();
}

std::string ReadConfiguration(const std::string& path) {
    try {
        return kx::fs::ReadFile(path);
    } catch (const std::exception&) {
        // As for the settings file: an unreadable configuration only means one database less in the list.
        return {};
    }
}

// The path between the first offline tags; empty without them. Text after the path up to the closing tag
// stays.
std::string OfflineDatabasePath(const std::string& configuration) {
    const auto open = configuration.find(kOfflineOpenTag);
    if (open == std::string::npos) return {};
    const auto start = open + kOfflineOpenTag.size();
    const auto close = configuration.find(kOfflineCloseTag, start);
    if (close == std::string::npos) return {};
    const std::string text = configuration.substr(start, close - start);
    const auto drive = text.find(":\\");
    if (drive != std::string::npos) return text.substr(drive == 0 ? 0 : drive - 1);
    // A path without a drive letter is taken as a POSIX one: it starts after the blanks and line breaks.
    const auto path = text.find_first_not_of(" \t\r\n");
    return path == std::string::npos ? std::string() : text.substr(path);
}

}  // namespace

void TkxMorvane::FindHostDatabases(std::vector<std::string>& list) const {
    FindHostDatabases(list, LocalToday());
}

void TkxMorvane::FindHostDatabases(std::vector<std::string>& list, std::chrono::year_month_day today) const {
    const auto runDirectoryValue = kx::platform::ReadMachineRegistryString(kHostKey, kRunDirectoryValue);
    // An empty value names no directory; taken as one, it would be the current directory.
    if (!runDirectoryValue || runDirectoryValue->empty()) return;
    const std::string runDirectory = kx::fs::IncludeTrailingSeparator(*runDirectoryValue);
    const std::string settingsFile = runDirectory + kSettingsFile;
    if (!kx::fs::FileExists(settingsFile)) return;

    std::string offlineDuplicate;
    const std::string databaseDirectory = DatabaseDirectory(settingsFile);
    if (kx::fs::DirectoryExists(databaseDirectory)) {
        list.clear();
        offlineDuplicate = AddDirectoryDatabases(list, databaseDirectory, today);
    }

    const std::string configurationFile = runDirectory + kConfigurationFile;
    if (!kx::fs::FileExists(configurationFile)) return;
    const std::string offline = OfflineDatabasePath(ReadConfiguration(configurationFile));
    if (offline != offlineDuplicate) AddIfExists(list, offline);
}
