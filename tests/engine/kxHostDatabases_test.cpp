#include "engine/kxMorvane_unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/kxProgramDirectory.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

using Files = std::vector<std::string>;
using std::chrono::year_month_day;

year_month_day Date(int year, unsigned month, unsigned day) {
    return year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
}

// A host application in a temporary directory: the registry names its run directory, whose settings file
// names the database directory. The search needs no client library: an empty kit directory lets the engine
// start.
class HostDatabasesTest : public testing::Test {
protected:
    HostDatabasesTest() {
        std::filesystem::create_directories(program_.File("FB/fb30"));
        std::filesystem::create_directories(RunDirectory());
        engine_ = std::make_unique<TkxMorvane>();
    }

    std::string RunDirectory() const { return host_.File("run/"); }
    std::string Database(const std::string& name) const { return host_.File("databases/") + name; }

    void WriteRegistry(const std::string& text) const { kxtest::WriteFile(host_.File("registry.ini"), text); }
    void WriteSettings(const std::string& text) const { kxtest::WriteFile(RunDirectory() + "wb.ini", text); }
    void WriteConfiguration(const std::string& text) const {
        kxtest::WriteFile(RunDirectory() + "tallyHub.config", text);
    }
    // The configuration file of the host application, naming its offline database.
    void WriteOfflineDatabase(const std::string& path) const {
        WriteConfiguration("<config>\r\n  <offlineDB>" + path + "</offlineDB>\r\n</config>\r\n");
    }

    // Neither the registry value nor the settings value ends in a separator, and the latter stands within
    // blanks: the search adds and trims itself.
    void Install() const {
        WriteRegistry("[SOFTWARE\\Pellaton\\DSK_KW]\nDSKRunDir=" + host_.File("run") + "\n");
        WriteSettings("[Database]\r\nFullPathDatabase=  " + host_.File("databases") + "  \r\n");
        std::filesystem::create_directories(host_.File("databases"));
    }

    static void Create(const Files& paths) {
        for (const auto& path : paths) kxtest::WriteFile(path, "");
    }

    // The wizard's list after the search, starting from kChosen.
    Files Find(year_month_day today = Date(2024, 3, 15)) const {
        Files list = kChosen;
        engine_->FindHostDatabases(list, today);
        return list;
    }

    static inline const Files kChosen{"/home/user/chosen.fdb"};

    kxtest::TempDir host_;
    const kxtest::ScopedEnvironmentVariable registry_{"MORVANE_REGISTRY", host_.File("registry.ini")};
    kxtest::ScopedProgramDirectory program_;
    std::unique_ptr<TkxMorvane> engine_;
};

TEST_F(HostDatabasesTest, TheMonthlyDatabasesAreThoseOfTheMonthAndTheTwoBefore) {
    Install();
    for (const char* month : {"202310", "202311", "202312", "202401", "202402", "202403"}) {
        Create({Database(std::string("JRN") + month + ".gdb")});
    }
    const struct {
        year_month_day today;
        Files expected;
    } cases[] = {
        {Date(2024, 3, 15), {"JRN202403.gdb", "JRN202402.gdb", "JRN202401.gdb"}},
        {Date(2024, 3, 31), {"JRN202403.gdb", "JRN202402.gdb", "JRN202401.gdb"}},
        {Date(2024, 1, 31), {"JRN202401.gdb", "JRN202312.gdb", "JRN202311.gdb"}},
        {Date(2023, 12, 31), {"JRN202312.gdb", "JRN202311.gdb", "JRN202310.gdb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(static_cast<int>(c.today.year())) + "-" +
                     testing::PrintToString(static_cast<unsigned>(c.today.month())) + "-" +
                     testing::PrintToString(static_cast<unsigned>(c.today.day())));
        Files expected;
        for (const auto& name : c.expected) expected.push_back(Database(name));
        EXPECT_EQ(Find(c.today), expected);
    }
}

TEST_F(HostDatabasesTest, TheDatabasesReplaceTheListInTheirOrderWithTheOfflineOneLast) {
    Install();
    Create({Database("KRNU.fdb"), Database("JRN_TALV.gdb"), Database("JRN202401.gdb"),
            Database("JRN202403.gdb"), Database("JRN202310.gdb"), Database("other.gdb"),
            host_.File("offline.fdb")});
    WriteOfflineDatabase(host_.File("offline.fdb"));
    EXPECT_EQ(Find(), (Files{Database("JRN202403.gdb"), Database("JRN202401.gdb"), Database("JRN_TALV.gdb"),
                             Database("KRNU.fdb"), host_.File("offline.fdb")}));
}

TEST_F(HostDatabasesTest, TheOfflineDatabaseIsTheFirstExistingPathBetweenItsTags) {
    Install();
    Create({Database("KRNU.fdb"), Database("krnu.fdb"), host_.File("offline.fdb")});
    const std::string offline = host_.File("offline.fdb");
    const struct {
        const char* description;
        std::string configuration;
        Files expected;
    } cases[] = {
        {"the fixed offline database is not added twice",
         "<offlineDB>" + Database("KRNU.fdb") + "</offlineDB>",
         {Database("KRNU.fdb")}},
        {"another letter case is another file",
         "<offlineDB>" + Database("krnu.fdb") + "</offlineDB>",
         {Database("KRNU.fdb"), Database("krnu.fdb")}},
        {"blanks and line breaks before the path",
         "<offlineDB>\r\n\t  " + offline + "</offlineDB>",
         {Database("KRNU.fdb"), offline}},
        {"the first of two",
         "<offlineDB>" + offline + "</offlineDB><offlineDB>x</offlineDB>",
         {Database("KRNU.fdb"), offline}},
        {"a file that is not there",
         "<offlineDB>" + host_.File("gone.fdb") + "</offlineDB>",
         {Database("KRNU.fdb")}},
        {"no closing tag", "<offlineDB>" + offline, {Database("KRNU.fdb")}},
        {"no tags", offline, {Database("KRNU.fdb")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        WriteConfiguration(c.configuration);
        EXPECT_EQ(Find(), c.expected);
    }
}

TEST_F(HostDatabasesTest, AWindowsPathStartsAtItsDriveLetter) {
    // On POSIX "C:\offline.fdb" is a file name like any other, here found in the current directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(host_.Path());
    Install();
    Create({host_.File("C:\\offline.fdb")});
    WriteOfflineDatabase("\r\n    C:\\offline.fdb");
    EXPECT_EQ(Find(), Files{"C:\\offline.fdb"});
    std::filesystem::current_path(before);
}

TEST_F(HostDatabasesTest, WithoutTheHostApplicationTheListIsUntouched) {
    const std::string key = "[SOFTWARE\\Pellaton\\DSK_KW]\n";
    const struct {
        const char* description;
        std::string registry;  // empty: no registry file
        bool settings;
    } cases[] = {
        {"no registry", "", true},
        {"another key", "[SOFTWARE\\Pellaton\\Other]\nDSKRunDir=" + RunDirectory() + "\n", true},
        {"no run directory", key + "RunDir=" + RunDirectory() + "\n", true},
        {"an empty run directory", key + "DSKRunDir=\n", true},
        {"no settings file", key + "DSKRunDir=" + RunDirectory() + "\n", false},
    };
    std::filesystem::create_directories(host_.File("databases"));
    Create({Database("KRNU.fdb"), host_.File("offline.fdb")});
    WriteOfflineDatabase(host_.File("offline.fdb"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::filesystem::remove(host_.File("registry.ini"));
        std::filesystem::remove(RunDirectory() + "wb.ini");
        if (!c.registry.empty()) WriteRegistry(c.registry);
        if (c.settings) WriteSettings("[database]\nFullPathDatabase=" + host_.File("databases") + "\n");
        EXPECT_EQ(Find(), kChosen);
    }
}

TEST_F(HostDatabasesTest, WithoutADatabaseDirectoryTheListKeepsItsFilesAndGetsTheOfflineDatabase) {
    Install();
    Create({Database("KRNU.fdb"), host_.File("offline.fdb")});
    WriteOfflineDatabase(host_.File("offline.fdb"));
    const struct {
        const char* description;
        std::string settings;
    } cases[] = {
        {"a directory that is not there", "[database]\nFullPathDatabase=" + host_.File("nowhere") + "\n"},
        {"a file instead of a directory", "[database]\nFullPathDatabase=" + Database("KRNU.fdb") + "\n"},
        {"no directory key", "[database]\nPath=" + host_.File("databases") + "\n"},
        {"no database section", "[paths]\nFullPathDatabase=" + host_.File("databases") + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        WriteSettings(c.settings);
        EXPECT_EQ(Find(), (Files{kChosen.front(), host_.File("offline.fdb")}));
    }
}

TEST_F(HostDatabasesTest, ADatabaseDirectoryWithoutTheDatabasesEmptiesTheList) {
    Install();
    EXPECT_EQ(Find(), Files{});
}

}  // namespace
