/*
 * Tests TkxMorvane against an embedded Firebird kit in a program directory. The databases are
 * created with a separately loaded 3.0 client, and then the engine connects to them and reports
 * ODS, character set, page size, buffers and dialect. Further cases cover switching kits by server
 * kind, keeping a kit loaded across disconnects, how open errors are reported, a folder with no
 * client library, and the callbacks of CopyDatabaseFile. MorvaneTest builds one directory per
 * suite and shares it between its tests, which each use their own database name.
 * CopyDatabaseFileTest builds a fresh directory for each test.
 */
#include "engine/kxMorvane_unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbError.h"
#include "support/kxFirebirdKit.h"
#include "support/kxProgramDirectory.h"
#include "support/kxTestSupport.h"

namespace {

// A program directory with the 3.0 kit, and under the 2.5 kit's name a copy of it.
class MorvaneTest : public testing::Test {
protected:
    // The suite-wide directory holds the 3.0 kit under FB/fb30, and FB/fb25 gets a full copy of
    // it, so LoadIBServer(skFirebird25) finds a loadable library without a real 2.5 kit.
    // copy_symlinks copies links in the kit as links rather than as the files they point to.
    static void SetUpTestSuite() {
        program_ = new kxtest::ScopedProgramDirectory;
        const std::string kit = kxtest::MakeFirebirdKit(program_->Path());
        std::filesystem::copy(
            kit, program_->File("FB/fb25"),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }
    // Deleting the directory removes every database and config file the suite wrote, and resetting
    // program_ leaves no dangling pointer between suites.
    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
    }

    // Made with a client of its own before the engine loads its kit: one client library at a time.
    static std::string CreateDatabase(const std::string& name, int pageSize, const std::string& charset,
                                      int dialect = 3) {
        // ReadsWhatTheOpenDatabaseIs reuses info.fdb for every case, so any earlier file under the
        // name is removed first and each case starts from a newly created database.
        const std::string path = program_->File(name);
        std::filesystem::remove(path);
        // This client is loaded from FB/fb30 explicitly and lives only for this call, so it is
        // gone before the test's engine loads a kit of its own.
        auto client = kxtest::LoadFirebirdClient(program_->File("FB/fb30/"));
        kx::fb::Connection connection(*client);
        connection.Create(path, kxtest::EmbeddedOptions(), pageSize, charset);
        connection.SetDialect(dialect);
        connection.Close();
        // The header byte is patched only after Close, while no connection holds the file.
        if (dialect == 1) SetDialectOne(path);
        return path;
    }

    // Dialect 3 is the 0x10 bit of the header flags of ODS 12.
    static void SetDialectOne(const std::string& path) {
        std::string bytes = kxtest::ReadFile(path);
        // Only the 0x10 bit is cleared and the other bits of the byte stay as they were; for
        // example 0x18 becomes 0x08.
        bytes[42] = static_cast<char>(bytes[42] & ~0x10);
        kxtest::WriteFile(path, bytes);
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; it is static so the static
    // helpers and every test reach the same directory.
    static kxtest::ScopedProgramDirectory* program_;
};

kxtest::ScopedProgramDirectory* MorvaneTest::program_ = nullptr;

// The engine reports the database's own character set, not the connection's: in the second case a
// WIN1251 connection still reads UTF8, and a database created with an empty set reads NONE. After
// Disconnect the loaded kind is skUnknown, so by default the kit is unloaded together with the
// connection.
TEST_F(MorvaneTest, ReadsWhatTheOpenDatabaseIs) {
    const struct {
        int pageSize;
        const char* charset;
        const char* connectionCharset;
        const char* readCharset;  // an alias reads as the character set's own name
    } cases[] = {{4096, "WIN1251", "", "WIN1251"},
                 {16384, "UTF8", "WIN1251", "UTF8"},
                 {8192, "", "UTF8", "NONE"},
                 {8192, "UTF_FSS", "", "UNICODE_FSS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageSize);
        const std::string path = CreateDatabase("info.fdb", c.pageSize, c.charset);
        TkxMorvane engine;
        engine.ServerKind = skFirebird30;
        engine.ConnectionInformation.CharacterSet = c.connectionCharset;
        engine.SetDatabaseName(path);
        engine.Connect();
        EXPECT_TRUE(engine.IsConnected());
        EXPECT_EQ(engine.GetODSVersion(), ods120);
        EXPECT_EQ(engine.GetCharset(), c.readCharset);
        EXPECT_EQ(engine.GetPageSize(), c.pageSize);
        EXPECT_GT(engine.GetNumBuffers(), 0);
        EXPECT_EQ(engine.GetSqlDialect(), 3);
        engine.Disconnect();
        EXPECT_FALSE(engine.IsConnected());
        EXPECT_EQ(engine.LoadedServerKind(), skUnknown);
    }
}

// Here the only change from the defaults is the patched header flag, and the engine reports
// dialect 1, so the dialect is read from the database and is not fixed at 3.
TEST_F(MorvaneTest, StatementsRunInTheDatabaseDialect) {
    const std::string path = CreateDatabase("dialect1.fdb", 4096, "WIN1251", 1);
    TkxMorvane engine;
    engine.ServerKind = skFirebird30;
    engine.SetDatabaseName(path);
    engine.Connect();
    EXPECT_EQ(engine.GetSqlDialect(), 1);
    EXPECT_EQ(engine.GetCharset(), "WIN1251");
}

// A new engine has the 3.0 kit loaded before any Connect. Loading the kind already loaded keeps
// the connection open, while loading another kind closes it first and then switches. Connecting
// through the 2.5 kit leaves a firebird.conf in the program directory whose RootDirectory is
// FB/fb25/, written with CRLF line ends.
TEST_F(MorvaneTest, KitsLoadByKindAndSwitchWithTheConnectionClosed) {
    const std::string path = CreateDatabase("kits.fdb", 4096, "WIN1251");
    TkxMorvane engine;
    EXPECT_EQ(engine.LoadedServerKind(), skFirebird30);
    engine.ServerKind = skFirebird30;
    engine.SetDatabaseName(path);
    engine.Connect();
    engine.LoadIBServer(skFirebird30);  // the same kind: nothing happens
    EXPECT_TRUE(engine.IsConnected());
    engine.LoadIBServer(skFirebird25);
    EXPECT_FALSE(engine.IsConnected());
    EXPECT_EQ(engine.LoadedServerKind(), skFirebird25);
    engine.ServerKind = skFirebird25;
    engine.Connect();
    EXPECT_EQ(engine.GetODSVersion(), ods120);
    EXPECT_EQ(kxtest::ReadFile(program_->File("firebird.conf")),
              "RootDirectory = " + program_->File("FB/fb25/") +
                  "\r\nProviders = Engine12\r\nUdfAccess = Restrict UDF\r\nServerMode = Classic\r\n");
    // An unknown kind throws with the localized text, and afterwards nothing is loaded: the
    // previous kit is gone even though the load failed.
    EXPECT_EQ(kxtest::MessageOfThrown<std::runtime_error>([&] { engine.LoadIBServer(skUnknown); }),
              "TkxMorvane.LoadIBServer: Неизвестный тип сервера");
    EXPECT_EQ(engine.LoadedServerKind(), skUnknown);
}

// Steps on one kit keep it loaded between their connections; a step on another kit still unloads it.
TEST_F(MorvaneTest, AKitKeptLoadedStaysOverADisconnectUntilAnotherKitIsLoaded) {
    const std::string path = CreateDatabase("kept.fdb", 4096, "WIN1251");
    TkxMorvane engine;
    engine.ServerKind = skFirebird30;
    engine.SetDatabaseName(path);
    engine.KeepKitLoaded(true);
    // Two rounds show that, with keeping on, Disconnect leaves the 3.0 kit loaded and the next
    // Connect works on it again.
    for (int step = 0; step < 2; ++step) {
        engine.Connect();
        EXPECT_EQ(engine.GetODSVersion(), ods120);
        engine.Disconnect();
        EXPECT_FALSE(engine.IsConnected());
        EXPECT_EQ(engine.LoadedServerKind(), skFirebird30);
    }
    engine.LoadIBServer(skFirebird25);
    EXPECT_EQ(engine.LoadedServerKind(), skFirebird25);
    // With keeping turned off again, the next Disconnect unloads the 2.5 kit, so the loaded kind
    // falls to skUnknown.
    engine.KeepKitLoaded(false);
    engine.ServerKind = skFirebird25;
    engine.Connect();
    engine.Disconnect();
    EXPECT_EQ(engine.LoadedServerKind(), skUnknown);
}

// A 20000-byte text file is neither a database nor a backup. The engine must throw its own
// runtime_error for it. The ServerError handler comes first, so a raw server error fails the test
// instead of reaching the message check.
TEST_F(MorvaneTest, OpenErrorsSayWhatTheFileIs) {
    kxtest::WriteFile(program_->File("text.fdb"), std::string(20000, 'x'));
    TkxMorvane engine;
    engine.ServerKind = skFirebird30;
    engine.SetDatabaseName(program_->File("text.fdb"));
    try {
        engine.Connect();
        FAIL() << "a text file opened";
    } catch (const kx::fb::ServerError&) {
        FAIL() << "the server's error was not translated";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Неизвестный тип БД");
    }
    // A missing file, by contrast, surfaces as a ServerError whose text names the file. After
    // either failure the engine stays disconnected, and the getters that need an open database
    // throw.
    engine.SetDatabaseName(program_->File("missing.fdb"));
    const std::string message = kxtest::MessageOfThrown<kx::fb::ServerError>([&] { engine.Connect(); });
    EXPECT_NE(message.find("missing.fdb"), std::string::npos) << message;
    EXPECT_FALSE(engine.IsConnected());
    EXPECT_THROW(engine.GetODSVersion(), std::runtime_error);
    EXPECT_THROW(engine.GetCharset(), std::runtime_error);
}

// The FB/fb21 folder exists but holds no library. Constructing the engine does not fail; the
// failure comes at Connect, with a message that starts with the localized load-failure text.
TEST_F(MorvaneTest, AMissingClientLibraryFailsAtFirstUse) {
    std::filesystem::create_directories(program_->File("FB/fb21"));
    TkxMorvane engine;
    engine.ServerKind = skFirebird21;
    engine.SetDatabaseName(program_->File("any.fdb"));
    const std::string message = kxtest::MessageOfThrown<std::runtime_error>([&] { engine.Connect(); });
    EXPECT_TRUE(message.starts_with("Невозможно загрузить библиотеку доступа к базе данных."));
}

class CopyDatabaseFileTest : public testing::Test {
protected:
    // Each progress pair and each message is recorded in call order, so tests can check both the
    // sequence and the count.
    void Copy(const std::string& source, const std::string& destination) {
        engine_.OnProgress = [this](std::int64_t done, std::int64_t total) {
            calls_.emplace_back(done, total);
        };
        engine_.OnMessage = [this](const std::string& text) { messages_.push_back(text); };
        engine_.CopyDatabaseFile(source, destination);
    }

    static std::string EmptyKit(const kxtest::ScopedProgramDirectory& program) {
        std::filesystem::create_directories(program.File("FB/fb30"));
        return program.File("FB/fb30");
    }

    kxtest::ScopedProgramDirectory program_;
    std::string kit_ = EmptyKit(program_);  // no library in it: the engine's load fails quietly
    // Declared after kit_, and members are built in declaration order, so the empty fb30 folder
    // already exists when the engine is constructed and tries its load.
    TkxMorvane engine_;
    std::vector<std::pair<std::int64_t, std::int64_t>> calls_;
    std::vector<std::string> messages_;
};

// Even a zero-length source gets one progress report, (0, 0), and one message that ends with the
// source and destination paths joined by " >> ".
TEST_F(CopyDatabaseFileTest, AnEmptyFileReportsOnceAndMakesAnEmptyCopy) {
    kxtest::WriteFile(program_.File("empty.fdb"), "");
    Copy(program_.File("empty.fdb"), program_.File("copy.fdb"));
    EXPECT_EQ(calls_, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
    EXPECT_EQ(kxtest::ReadFile(program_.File("copy.fdb")), "");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].ends_with(": Копирование файла базы данных (" + program_.File("empty.fdb") +
                                       " >> " + program_.File("copy.fdb") + ")"))
        << messages_[0];
}

TEST_F(CopyDatabaseFileTest, ACopyOverALargerFileHasTheSourceSizeAndProgressPerBlock) {
    std::string content;
    // The source is 3 MiB plus 17 bytes of varied values, so a misplaced or repeated block would
    // change the content.
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) content += static_cast<char>(i * 7);
    kxtest::WriteFile(program_.File("source.fdb"), content);
    // The destination starts at 5 MiB, so a copy that only overwrote without truncating would
    // leave the old tail and fail the content check.
    kxtest::WriteFile(program_.File("copy.fdb"), std::string(5 * 1024 * 1024, 'z'));
    Copy(program_.File("source.fdb"), program_.File("copy.fdb"));
    EXPECT_EQ(kxtest::ReadFile(program_.File("copy.fdb")), content);
    ASSERT_GE(calls_.size(), 3u);
    EXPECT_EQ(calls_.front(), std::make_pair(std::int64_t{0}, std::int64_t(content.size())));
    EXPECT_EQ(calls_.back(), std::make_pair(std::int64_t(content.size()), std::int64_t(content.size())));
    // The done count rises strictly from call to call, so no offset is reported twice. Progress
    // runs from (0, size) to (size, size) over at least three reports.
    for (std::size_t i = 1; i < calls_.size(); ++i) EXPECT_GT(calls_[i].first, calls_[i - 1].first);
}

TEST_F(CopyDatabaseFileTest, AMissingSourceFails) {
    // The failure goes through the Copy helper, so the callbacks are installed when the missing
    // source is hit.
    EXPECT_THROW(Copy(program_.File("none.fdb"), program_.File("copy.fdb")), std::runtime_error);
}

}  // namespace
