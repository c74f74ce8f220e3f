/*
 * Tests loading, unloading and reloading the embedded Firebird client library. Most tests drive it
 * through Cycle, which loads a kit, attaches to a database and reads its buffer count, optionally
 * makes one failing attach, and runs a backup through the service API. It then detaches and
 * unloads the library. The main test alternates two kits whose configurations differ. It checks
 * that each load reads its own kit, and that threads, descriptors and resident memory return to a
 * baseline. The other tests cover a 2.5 engine used between 3.0 loads, signal handler restoration,
 * one loaded client at a time, a missing library, and where the kit's plugins and environment
 * point.
 */
#include "firebird/kxFbClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "firebird/kxFbConnection.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbService.h"
#include "platform/kxEnvironment.h"
#include "platform/kxSignals.h"
#include "platform/kxThreads.h"
#include "support/kxFirebirdKit.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

namespace spb = kx::fb::spb;

// Counts the entries of /proc/self/fd, which are the process's open descriptors. The iterator's
// own descriptor is among them on every call, so it cancels out when two counts are subtracted.
int OpenFileCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Reads the resident size in kilobytes from the VmRSS line. substr(6) drops "VmRSS:", and
// std::stol skips the leading blanks and stops at " kB", so "VmRSS:    51234 kB" gives 51234.
// Gives -1 when no such line is found.
long ResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// AddressSanitizer holds freed memory back in quarantine, so the resident size says nothing under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeIsMeaningful = false;
#else
constexpr bool kResidentSizeIsMeaningful = true;
#endif

// The second kit differs from the first in its configuration, so that a cycle shows which one is in use.
constexpr int kSecondKitCachePages = 777;

class FbClientTest : public testing::Test {
protected:
    // Builds a kit under secondProgram_ whose firebird.conf sets DefaultDbCachePages to 777, so a
    // database opened through it reports 777 buffers. The kit path is joined to "firebird.conf"
    // directly, so it must end with a separator.
    std::string MakeSecondKit() {
        const std::string kit = kxtest::MakeFirebirdKit(secondProgram_.Path() + "bin");
        kxtest::WriteFile(kit + "firebird.conf",
                          "DefaultDbCachePages = " + std::to_string(kSecondKitCachePages) + "\n");
        return kit;
    }

    // One load of a kit as the engine uses it: attach, a service call, detach, unload. Optionally an attach
    // that fails as well.
    int Cycle(const std::string& kit, bool failedAttach) {
        // The scope below ends the connection before the service attaches and before the library
        // is unloaded. The returned buffer count shows which kit's configuration the load used.
        const auto client = kxtest::LoadFirebirdClient(kit);
        int buffers = 0;
        {
            kx::fb::Connection connection(*client);
            connection.Open(database_, kxtest::EmbeddedOptions("WIN1251"));
            buffers = connection.NumBuffers();
        }
        if (failedAttach) {
            kx::fb::Connection missing(*client);
            // Opening a file that does not exist must fail inside the engine with a server error.
            // That makes this load one of those the main test allows to leak a descriptor.
            EXPECT_THROW(missing.Open(dir_.File("missing.fdb"), kxtest::EmbeddedOptions()),
                         kx::fb::ServerError);
        }
        kx::fb::Service service(*client);
        service.Attach("SYSDBA", "masterkey");
        service.Start(kx::fb::ServiceRequest(spb::kActionBackup)
                          .AddText(spb::kDatabaseName, database_)
                          .AddText(spb::kBackupFile, dir_.File("cycle.fbk"))
                          .AddInteger(spb::kOptions, 0x0B));
        // This backup is expected to give no output lines, so any line the service reports here
        // fails the cycle.
        EXPECT_TRUE(service.ReadOutput().empty());
        service.Detach();
        client->Unload();
        return buffers;
    }

    // dir_ is declared before database_, whose initializer calls dir_.File, so the directory
    // exists by then.
    kxtest::TempDir dir_;
    kxtest::TempDir secondProgram_;
    std::string database_ = dir_.File("cycles.fdb");
};

TEST_F(FbClientTest, LoadsUnloadsAndLoadsAgainAlternatingTwoKitsWithoutGrowing) {
    const std::string firstKit = kxtest::FirebirdKitDirectory();
    const std::string secondKit = MakeSecondKit();
    // Creates the shared database once through a temporary client. That client is gone at the end
    // of this statement, so it does not hold the load when Cycle loads again.
    kx::fb::Connection(*kxtest::LoadFirebirdClient())
        .Create(database_, kxtest::EmbeddedOptions(), 4096, "WIN1251");
    // The thread baseline is taken before any cycle, so threads the library starts must all be
    // gone after each unload, warm-up loads included.
    const int threads = kx::platform::ThreadCount();
    Cycle(firstKit, false);  // the first cycles load what stays for the process's life (locale data, ...)
    Cycle(secondKit, false);
    // Descriptors and memory are measured only after one warm-up cycle of each kit, so data the
    // library keeps for the whole process is not counted as growth.
    const int files = OpenFileCount();
    const long memory = ResidentKilobytes();

    constexpr int kCycles = 20;
    for (int i = 0; i < kCycles; ++i) {
        SCOPED_TRACE(i);
        // Odd cycles use the second kit: i = 0 uses the first, i = 1 the second. Only cycles 10 to
        // 19 add the failing attach, which is ten loads in all.
        const bool second = i % 2 == 1;
        const int buffers = Cycle(second ? secondKit : firstKit, i >= kCycles / 2);
        // Each load reads its own kit's configuration: nothing of the last load survives.
        EXPECT_EQ(buffers == kSecondKitCachePages, second) << buffers;
        EXPECT_EQ(kx::platform::ThreadCount(), threads);
        // FIREBIRD still names the kit of the latest load after that load was unloaded.
        EXPECT_EQ(kx::platform::GetEnvironment("FIREBIRD"), second ? secondKit : firstKit);
    }
    const int leaked = OpenFileCount() - files;
    const long grown = ResidentKilobytes() - memory;
    // The library leaks one descriptor for each load in which an attach failed, and nothing else.
    EXPECT_GE(leaked, 0);
    // kCycles / 2 = 10, one descriptor for each of the ten cycles that made a failing attach.
    EXPECT_LE(leaked, kCycles / 2);
    if (kResidentSizeIsMeaningful) {
        // Allows less than 2048 kilobytes of growth over the 20 cycles.
        EXPECT_LT(grown, 2 * 1024) << "kilobytes";
    }
    // Records the measured leak and growth in the test report even when the expectations pass.
    RecordProperty("leaked_descriptors", leaked);
    RecordProperty("memory_growth_kb", static_cast<int>(grown));
}

TEST_F(FbClientTest, TheFirebird25EngineServesEveryUseInTheProcessBetweenUsesOfTheFirebird30One) {
    KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25"));
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    // Once shut down, a 2.5 engine refuses every later attachment of the process ("connection shutdown").
    const std::string kit25 = kxtest::CopyFirebird25Kit(secondProgram_.Path());
    // The 2.5 database is copied into the temporary directory, so the fixture itself is never
    // opened or changed.
    const std::string old = dir_.File("old.fdb");
    kxtest::WriteFile(old, kxtest::ReadFile(kxtest::FixturePath("real/fb25-ods11.2-fbtest25.fdb")));
    kx::fb::Connection(*kxtest::LoadFirebirdClient())
        .Create(database_, kxtest::EmbeddedOptions(), 4096, "WIN1251");
    const auto useOld = [&] {
        // FIREBIRD_LOCK points at the 2.5 kit only for this use, and the scoped variable puts back
        // its earlier value when the lambda returns.
        const kxtest::ScopedEnvironmentVariable locks("FIREBIRD_LOCK", kit25 + "lock");
        kx::fb::Client client(kit25 + "lib/libfbembed.so", kit25);
        kx::fb::Connection connection(client);
        connection.Open(old, kx::fb::UserConnectOptions("SYSDBA", kxtest::kFirebird25Password, ""));
        EXPECT_EQ(connection.Dialect(), 3);
        // The connection is closed before the 2.5 library is unloaded.
        connection.Close();
        client.Unload();
    };
    // One use of each engine comes before the baselines, so state loaded once per process does not
    // count as a leak.
    useOld();
    Cycle(kxtest::FirebirdKitDirectory(), false);
    const int threads = kx::platform::ThreadCount();
    const int files = OpenFileCount();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        useOld();
        Cycle(kxtest::FirebirdKitDirectory(), false);
        EXPECT_EQ(kx::platform::ThreadCount(), threads);
    }
    // After ten alternations the descriptor count must equal the baseline exactly; no leak is
    // allowed here.
    EXPECT_EQ(OpenFileCount(), files);
}

TEST_F(FbClientTest, UnloadingPutsBackTheSignalHandlersTheLibraryReplaced) {
    // Our handlers must be installed before the library loads, so that the library replaces them
    // and unloading has something to put back.
    kx::InstallStopRequestHandlers();
    {
        const auto client = kxtest::LoadFirebirdClient();
        kx::fb::Connection connection(*client);
        connection.Create(database_, kxtest::EmbeddedOptions(), 0,
                          "");  // the library installs its handlers here
        connection.Close();
    }
    // The client's scope has ended, so raising SIGINT must reach our handler again and add exactly
    // one stop request.
    const auto before = kx::StopRequestCount();
    std::raise(SIGINT);
    EXPECT_EQ(kx::StopRequestCount(), before + 1);
}

TEST_F(FbClientTest, OnlyOneClientLoadsAtATime) {
    auto first = kxtest::LoadFirebirdClient();
    // A second load while the first is loaded throws.
    EXPECT_THROW(kxtest::LoadFirebirdClient(), std::runtime_error);
    first->Unload();
    // After Unload the client refuses to hand out its API, and a new load succeeds.
    EXPECT_THROW(first->GetApi(), std::runtime_error);
    EXPECT_NO_THROW(kxtest::LoadFirebirdClient());
}

TEST_F(FbClientTest, AMissingLibraryIsReportedAndLeavesNothingLoaded) {
    const std::string kit = kxtest::FirebirdKitDirectory();
    // The library path named here does not exist. The constructor throws, and its message must
    // contain the full path.
    const std::string message = kxtest::MessageOfThrown<std::runtime_error>(
        [&] { kx::fb::Client client(kit + "libfbembed.so", kit); });
    EXPECT_NE(message.find(kit + "libfbembed.so"), std::string::npos) << message;
    // The failed construction left nothing loaded, so a normal load still succeeds.
    EXPECT_NO_THROW(kxtest::LoadFirebirdClient());
}

// The libraries mapped into the process whose path contains the text.
std::set<std::string> MappedLibraries(const std::string& part) {
    // Each line of /proc/self/maps that names a file carries its path from the first '/'. The
    // search for part starts there, so the address and permission fields never match. The set
    // keeps one entry for a library mapped in several segments.
    std::set<std::string> paths;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto path = line.find('/');
        if (path != std::string::npos && line.find(part, path) != std::string::npos) {
            paths.insert(line.substr(path));
        }
    }
    return paths;
}

TEST_F(FbClientTest, TheKitWorksThroughItsOwnDirectory) {
    const std::string kit = kxtest::FirebirdKitDirectory();
    const auto client = kxtest::LoadFirebirdClient();
    kx::fb::Connection connection(*client);
    connection.Create(database_, kxtest::EmbeddedOptions("WIN1251"), 0, "WIN1251");
    // The engine plugin and the character set library are each mapped once, and from this kit's
    // own directory.
    EXPECT_EQ(MappedLibraries("libEngine12"), std::set<std::string>{kit + "plugins/libEngine12.so"});
    EXPECT_EQ(MappedLibraries("libfbintl"), std::set<std::string>{kit + "intl/libfbintl.so"});
}

TEST_F(FbClientTest, PointsTheEnvironmentAtTheKit) {
    const auto client = kxtest::LoadFirebirdClient();
    // Loading sets FIREBIRD and FIREBIRD_MSG to the kit directory.
    EXPECT_EQ(kx::platform::GetEnvironment("FIREBIRD"), kxtest::FirebirdKitDirectory());
    EXPECT_EQ(kx::platform::GetEnvironment("FIREBIRD_MSG"), kxtest::FirebirdKitDirectory());
}

}  // namespace
