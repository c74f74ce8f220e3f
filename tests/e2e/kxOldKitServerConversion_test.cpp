// Databases of ODS 8 to 10 (InterBase 4 to 6, Firebird 1.0 and 1.5) converted by the real program with the
// real 32-bit Firebird 2.5 kit in the 1.5 kit's place, which it runs as a server of its own on 127.0.0.1;
// compared with a plain backup by that kit's gbak restored by Firebird 3.0. Whatever goes wrong on this road
// (a server that cannot run or start, one that dies, a stop at any step, the program killed), the source
// stays as it was and no server is left running.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "support/kxDatabaseComparison.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"

namespace {

using namespace std::chrono_literals;

struct OldDatabase {
    const char* fixture;
    const char* kind;  // for the failure message
    // The plain road: the character set its restore repairs malformed text in (the database's, WIN1251 for
    // NONE, as the program takes it), and a domain whose text its ASCII declaration refuses (the conversion
    // declares it anew; the plain road is given the same).
    const char* fixFss;
    const char* redeclaredDomain;
};

const OldDatabase kDatabases[] = {
    {"fb10-ods10.0-activity.fdb", "Firebird 1.0, ODS 10.0", "WIN1251", ""},
    {"fb10-ods10.0-goods-dialect1.fdb", "Firebird 1.0, ODS 10.0, dialect 1", "", ""},
    {"fb10to15-ods10.1-as3ap.fdb", "Firebird 1.0 and 1.5, ODS 10.1", "", ""},
    {"fb15-ods10.1-fb152error.fdb", "Firebird 1.5, ODS 10.1", "WIN1252", ""},
    {"fb15-ods10.1-ofi2-dialect1.fdb", "Firebird 1.5, ODS 10.1, bytes above 127 in ASCII", "", "TXT_BLOB"},
    {"ib6-ods10.0-elmadb-dialect1.gdb", "InterBase 6, ODS 10.0, dialect 1", "", ""},
    {"ib6-ods10.0-yachts.gdb", "InterBase 6, ODS 10.0", "", ""},
    {"ib4-ods8.0-test.gdb", "InterBase 4, ODS 8.0", "", ""},
    {"ib5-ods9.1-events.gdb", "InterBase 5, ODS 9.1", "", ""},
};

// The processes whose command line holds the text (a server under user-mode emulation shows its program as
// the emulator's argument).
std::vector<int> ProcessesRunning(const std::string& commandPart) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string command;
        try {
            command = kxtest::ReadFile(entry.path().string() + "/cmdline");
        } catch (const std::exception&) {
            continue;  // gone meanwhile
        }
        if (command.find(commandPart) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

class OldKitServerConversionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = std::make_unique<kxtest::MorvaneProgramDirectory>();
        if (kxtest::MissingShared(kxtest::SharedKitPath("fb25-i386")).empty()) {
            kit15_ = kxtest::CopyFirebird25I386Kit(program_->Path());
        }
    }
    static void TearDownTestSuite() { program_.reset(); }
    void SetUp() override {
        KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25-i386"));
        KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    }

    static std::string Kit30() { return program_->KitDirectory(); }
    static std::string ServerProgram() { return kit15_ + "bin/fb_smp_server"; }
    std::string CopyFixture(const std::string& fixture, const std::string& name) const {
        return kxtest::CopyRealFixture(fixture, work_.File(name));
    }
    static kxtest::MorvaneRunOptions ConvertOptions(const std::string& source) {
        kxtest::MorvaneRunOptions options = kxtest::UnattendedConversionOptions(source);
        options.environment = {{"MORVANE_PASSWORD", kxtest::kFirebird25Password}};
        return options;
    }
    // Runs isql of the old kit on the database, which it opens itself.
    void RunOldKitScript(const std::string& database, const std::string& script) const {
        const std::string file = work_.File("script.sql");
        kxtest::WriteFile(file, script);
        kxtest::RunFirebird25Tool(kit15_, "isql", {"-i", file, database});
    }

    // A server of the kit that outlives its program is a fault; one stopping in order may take a moment.
    static void ExpectNoServerLeft() {
        auto servers = ProcessesRunning(ServerProgram());
        for (int wait = 0; wait < 100 && !servers.empty(); ++wait) {
            std::this_thread::sleep_for(100ms);
            servers = ProcessesRunning(ServerProgram());
        }
        EXPECT_TRUE(servers.empty()) << "a server of the kit still runs";
    }
    void ExpectSourceKeptAndWorkFilesGone(const std::string& source, const std::string& original) const {
        EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source)));
        EXPECT_FALSE(std::filesystem::exists(source + ".bak"));
        for (const auto& entry : std::filesystem::directory_iterator(work_.Path())) {
            EXPECT_EQ(entry.path().filename().string().find("_CONVERT_"), std::string::npos)
                << entry.path() << " is left";
        }
        ExpectNoServerLeft();
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    static std::string kit15_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> OldKitServerConversionTest::program_;
std::string OldKitServerConversionTest::kit15_;

class OldDatabaseConversionTest : public OldKitServerConversionTest,
                                  public testing::WithParamInterface<OldDatabase> {};

TEST_P(OldDatabaseConversionTest, ConvertsLikeABackupByTheOldKitRestoredBy30) {
    const OldDatabase& database = GetParam();
    SCOPED_TRACE(database.kind);
    const std::string source = CopyFixture(database.fixture, "source.fdb");
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = program_->Run(ConvertOptions(source));
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source + ".bak")));
    EXPECT_EQ(kxtest::OdsVersion(Kit30(), source), "12.0");
    ExpectNoServerLeft();
    const std::string reportText = kxtest::ReadFile(source + ".report.json");
    const nlohmann::json report = nlohmann::json::parse(reportText);
    EXPECT_EQ(report["outcome"], "converted");
    EXPECT_TRUE(report["verification"]["passed"].get<bool>());
    // What Firebird 3.0 grants on every restore is no addition of the conversion.
    for (const auto& finding : report["verification"]["findings"]) {
        EXPECT_FALSE(finding["kind"] == "grants" && finding["state"] == "added") << finding.dump();
    }

    const std::string plainSource = CopyFixture(database.fixture, "plain-source.fdb");
    if (*database.redeclaredDomain != '\0') {
        RunOldKitScript(plainSource,
                        "UPDATE RDB$FIELDS SET RDB$CHARACTER_SET_ID = 0 WHERE RDB$FIELD_NAME = '" +
                            std::string(database.redeclaredDomain) + "';\nCOMMIT;\n");
    }
    const std::string plainBackup = work_.File("plain.gbk");
    kxtest::RunFirebird25Tool(kit15_, "gbak", {"-b", plainSource, plainBackup});
    const std::string plain = work_.File("plain.fdb");
    kxtest::PlainRestore(Kit30(), plainBackup, plain, 0, database.fixFss);
    kxtest::ExpectHoldsWhatThePlainRoadHolds(Kit30(), source, plain, reportText);
}

INSTANTIATE_TEST_SUITE_P(EachDatabase, OldDatabaseConversionTest, testing::ValuesIn(kDatabases),
                         [](const testing::TestParamInfo<OldDatabase>& info) {
                             return kxtest::TestNameOfFile(info.param.fixture);
                         });

// The records keep the ASCII format they were stored in: the old server turns them into no character set but
// NONE, whatever set the user chose for the connection.
TEST_F(OldKitServerConversionTest, TextItsCharacterSetRefusesIsDeclaredInNoneEveryByteKept) {
    const std::string source = CopyFixture("fb15-ods10.1-ofi2-dialect1.fdb", "source.fdb");
    kxtest::MorvaneRunOptions options = ConvertOptions(source);
    options.arguments.insert(options.arguments.end(), {"/CHARSET", "WIN1252"});
    const kxtest::MorvaneRunResult result = program_->Run(options);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    const std::string redeclared =
        kx::Format(program_->Text(kx::AddedText::TextRedeclared), {"RESPONSE.ROOT_CAUSE", "ASCII", "NONE"});
    EXPECT_NE(result.output.find(redeclared), std::string::npos) << result.output;
    const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(source + ".report.json"));
    bool listed = false;
    for (const auto& finding : report["verification"]["findings"]) {
        if (finding["name"] == "TXT_BLOB") {
            listed = true;
            EXPECT_EQ(finding["state"], "intended");
        }
    }
    EXPECT_TRUE(listed) << report.dump();
}

// The server's root and port are its own: a second conversion at the same time runs a second server.
TEST_F(OldKitServerConversionTest, TwoConversionsAtOnceEachRunAServerOfTheirOwn) {
    const std::string first = CopyFixture("ib6-ods10.0-yachts.gdb", "first.gdb");
    const std::string second = CopyFixture("fb10to15-ods10.1-as3ap.fdb", "second.fdb");
    kxtest::MorvaneRunResult secondResult;
    std::thread other([&] { secondResult = program_->Run(ConvertOptions(second)); });
    const kxtest::MorvaneRunResult firstResult = program_->Run(ConvertOptions(first));
    other.join();
    EXPECT_EQ(firstResult.exitCode, 0) << firstResult.output << firstResult.errors;
    EXPECT_EQ(secondResult.exitCode, 0) << secondResult.output << secondResult.errors;
    EXPECT_EQ(kxtest::OdsVersion(Kit30(), first), "12.0");
    EXPECT_EQ(kxtest::OdsVersion(Kit30(), second), "12.0");
    ExpectNoServerLeft();
}

struct Fault {
    const char* name;
    // Changes the kit or the source before the run; nothing when empty.
    std::function<void(const std::string& kit)> prepare;
    // When the output says yes, the program gets a SIGINT, or `act` runs.
    std::function<bool(const kxtest::MorvaneProgramDirectory& program, const std::string& output)> when;
    bool interrupt;
    int exitCode;
    std::function<void(const std::string& program)> act;
};

std::function<bool(const kxtest::MorvaneProgramDirectory&, const std::string&)> After(
    TkxLocalizedStringID id) {
    return [id](const kxtest::MorvaneProgramDirectory& program, const std::string& output) {
        return output.find(program.Text(id)) != std::string::npos;
    };
}

std::function<bool(const kxtest::MorvaneProgramDirectory&, const std::string&)> After(kx::AddedText id) {
    return [id](const kxtest::MorvaneProgramDirectory& program, const std::string& output) {
        return output.find(program.Text(id)) != std::string::npos;
    };
}

void SignalEach(const std::vector<int>& processes, int signal) {
    for (const int process : processes) ::kill(process, signal);
}

// The restore from a backup file takes over when the stream breaks: so that the faults land on the backup,
// the database takes its time to back up.
constexpr int kGrownRows = 300000;

TEST_F(OldKitServerConversionTest, EveryFaultOnTheRoadLeavesTheSourceAndNoServer) {
    const auto killServers = [](int signal) {
        return [signal](const std::string& program) {
            SignalEach(ProcessesRunning(program + "FB/fb15/bin/fb_smp_server"), signal);
        };
    };
    const auto killProgram = [](int signal) {
        return [signal](const std::string& program) {
            for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
                std::error_code error;
                const auto exe = std::filesystem::read_symlink(entry.path() / "exe", error);
                if (!error && exe == program + "morvane") ::kill(std::stoi(entry.path().filename()), signal);
            }
        };
    };
    const Fault faults[] = {
        {"the kit's server is no program of this machine",
         [](const std::string& kit) {
             kxtest::WriteFile(kit + "bin/fb_smp_server",
                               "\x7f"
                               "ELF damaged");
         },
         {},
         false,
         1,
         {}},
        {"the server ends as it starts",
         [](const std::string& kit) {
             kxtest::WriteFile(kit + "bin/fb_smp_server", "#!/bin/sh\n[ \"$1\" = -z ] && exit 0\nexit 1\n");
         },
         {},
         false,
         1,
         {}},
        {"a stop at the check", {}, After(lsDatabaseValidationProcess), true, 2, {}},
        {"a stop at the NULL check", {}, After(lsDatabaseNULLCheckProcess), true, 2, {}},
        {"a stop in the metadata pass", {}, After(lsTriggerProcessStart), true, 2, {}},
        {"a stop at the BLOB conversion", {}, After(kx::AddedText::BlobConversion), true, 2, {}},
        {"a stop during the backup", {}, After(lsDatabaseBackupProcess), true, 2, {}},
        {"a stop after the server has stopped", {}, After(lsViewFieldsProcessFinish), true, 2, {}},
        {"the server dies during the backup",
         {},
         After(lsDatabaseBackupProcess),
         false,
         2,
         killServers(SIGKILL)},
        {"the program is told to end during the backup",
         {},
         After(lsDatabaseBackupProcess),
         false,
         2,
         killProgram(SIGTERM)},
        {"the program is killed during the backup",
         {},
         After(lsDatabaseBackupProcess),
         false,
         128 + SIGKILL,
         killProgram(SIGKILL)},
    };
    const std::string grown = work_.File("grown.fdb");
    kxtest::CopyRealFixture("fb10-ods10.0-goods-dialect1.fdb", grown);
    RunOldKitScript(grown,
                    "CREATE TABLE GROWN (ID INTEGER, S VARCHAR(100));\nCOMMIT;\nSET TERM ^;\n"
                    "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " +
                        std::to_string(kGrownRows) +
                        ") DO BEGIN INSERT INTO GROWN VALUES (:I, 'row ' || :I); I = I + 1; END END^\n"
                        "SET TERM ;^\nCOMMIT;\n");
    const std::string server = kxtest::ReadFile(ServerProgram());
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const std::string source = work_.File("source.fdb");
        kxtest::WriteFile(source, kxtest::ReadFile(grown));
        const std::string original = kxtest::ReadFile(source);
        if (fault.prepare) fault.prepare(kit15_);
        kxtest::MorvaneRunOptions options = ConvertOptions(source);
        const auto when = [&](const std::string& output) { return fault.when(*program_, output); };
        if (fault.interrupt) options.interruptWhen = when;
        if (fault.act) {
            options.actWhen = when;
            options.action = [&] { fault.act(program_->Path()); };
        }
        const kxtest::MorvaneRunResult result = program_->Run(options);
        EXPECT_EQ(result.exitCode, fault.exitCode) << result.output << result.errors;
        if (fault.exitCode == 128 + SIGKILL) {
            // Nothing of a killed program cleans up; its server dies with it.
            EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source)));
            ExpectNoServerLeft();
            for (const auto& entry : std::filesystem::directory_iterator(work_.Path())) {
                if (entry.path().filename().string().find("_CONVERT_") != std::string::npos) {
                    std::filesystem::remove(entry.path());
                }
            }
            continue;
        }
        ExpectSourceKeptAndWorkFilesGone(source, original);
        // Once no server runs: a running program's file cannot be written.
        if (fault.prepare) kxtest::WriteFile(ServerProgram(), server);
    }
}

}  // namespace
