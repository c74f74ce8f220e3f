/*
 * Tests the header readers against real fixture databases and backups, hand-made byte images, and
 * databases created by the kit client. ReadDatabaseHeader and ReadBackupFormat each recognise only
 * their own kind of file, so every fixture is read by one and rejected by the other.
 * ImplausibleHeaderField checks page numbers against the file size and transaction counters
 * against the next transaction. ChangeForcedWrites edits the header in place only where no
 * checksum would need recomputing. Tests that read the shared fixture folder begin with
 * KXTEST_REQUIRE_SHARED.
 */
#include "firebird/kxDatabaseHeader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "support/kxFirebirdKit.h"
#include "support/kxTestSupport.h"

namespace {

// One row per real database with the header values expected from it. pageBuffers is 0 in every row
// but one.
struct DatabaseCase {
    const char* file;
    int pageSize;
    int odsMajor;
    int odsMinor;
    bool firebird;
    int dialect;
    bool shutdown;
    unsigned pageBuffers;
};

// As PROVENANCE.md of the fixtures lists them.
const DatabaseCase kDatabases[] = {
    {"ib4-ods8.0-test.gdb", 1024, 8, 0, false, 1, false, 0},
    {"ib5-ods9.1-events.gdb", 4096, 9, 1, false, 1, false, 0},
    {"ib6-ods10.0-yachts.gdb", 4096, 10, 0, false, 3, false, 0},
    {"ib6-ods10.0-elmadb-dialect1.gdb", 1024, 10, 0, false, 1, false, 0},
    {"fb10-ods10.0-goods-dialect1.fdb", 1024, 10, 0, false, 1, false, 0},
    {"fb10-ods10.0-activity.fdb", 8192, 10, 0, false, 3, false, 0},
    {"fb10to15-ods10.1-as3ap.fdb", 4096, 10, 1, false, 3, false, 0},
    {"fb15-ods10.1-ofi2-dialect1.fdb", 8192, 10, 1, false, 1, false, 8192},
    {"fb15-ods10.1-fb152error.fdb", 4096, 10, 1, false, 3, false, 0},
    {"fb20-ods11.0-fbtest20.fdb", 4096, 11, 0, true, 3, false, 0},
    {"fb20-ods11.0-bugdb-page1k-dialect1.gdb", 1024, 11, 0, true, 1, false, 0},
    {"fb21-ods11.1-fbtest21.fdb", 4096, 11, 1, true, 3, false, 0},
    {"fb25-ods11.2-fbtest25.fdb", 4096, 11, 2, true, 3, false, 0},
    {"fb30-ods12.0-fbtest30.fdb", 8192, 12, 0, true, 3, false, 0},
    {"fb30prerelease-ods12.0-fbtest30-2013.fdb", 8192, 12, 0, true, 3, false, 0},
    {"fb30-ods12.0-shutdown.fdb", 4096, 12, 0, true, 3, true, 0},
};

// The backup's format number and page size, both read from its first bytes.
struct BackupCase {
    const char* file;
    int format;
    int pageSize;
};

const BackupCase kBackups[] = {
    {"ib3-gbk4-asyn_evnts-1992.gbk", 4, 1024},
    {"ib4-gbk4-sh_test-1994.gbk", 4, 1024},
    {"ib5-gbk5-msg-2000.gbk", 5, 1024},
    {"ib5-gbk5-sh_blobs-1998.gbk", 5, 1024},
    {"ib6-gbk6-employee-1998.gbk", 6, 1024},
    {"ib6-gbk6-intlemp-2000.gbk", 6, 4096},
    {"ib6-gbk6-gtcs-bad-timestamp-2000.gbk", 6, 4096},
    {"ib6-gbk6-help-truncated.gbk", 6, 1024},
    {"fb10-gbk6-security-isc4-2002.gbk", 6, 4096},
    {"fb10-gbk6-library-malformed-fss-2001.gbk", 6, 8192},
    {"fb15-gbk6-view-2017.fbk", 6, 4096},
    {"fb15-gbk6-prob-2005.fbk", 6, 4096},
    {"fb15-gbk6-win1251-2007.fbk", 6, 8192},
    {"fb15-gbk6-malformed-fss-2005.gbk", 6, 1024},
    {"fb15-gbk6-security-crlf-damaged.gbk", 6, 4096},
    {"fb20-gbk7-core1006.fbk", 7, 4096},
    {"fb20-gbk7-malformed-fss.fbk", 7, 8192},
    {"fb20-gbk7-vetadmin-udfs.gbk", 7, 2048},
    {"fb21-gbk8-core1752.fbk", 8, 4096},
    {"fb21-gbk8-etalon-win1251.fbk", 8, 8192},
    {"fb21-gbk8-chedeksoft-udfs.fbk", 8, 4096},
    {"fb21-gbk8-silent-failure.fbk", 8, 8192},
    {"fb25-gbk9-employee.fbk", 9, 4096},
    {"fb25-gbk9-udfs-views-utf8.fbk", 9, 16384},
    {"fb25-gbk9-dialect1.fbk", 9, 16384},
    {"fb25-gbk9-458-udfs.fbk", 9, 4096},
    {"fb25-gbk9-null-in-not-null.fbk", 9, 4096},
    {"fb25-gbk9-null-in-not-null-dialect1.gbk", 9, 16384},
    {"fb25-gbk9-rdb-admin-role.fbk", 9, 16384},
    {"fb25-gbk9-sec-key-domain.fbk", 9, 16384},
    {"fb25-gbk9-secondary-file-node.fbk", 9, 16384},
    {"fb25-gbk9-pk-violation.fbk", 9, 8192},
    {"fb30-gbk10-employee.fbk", 10, 4096},
    {"fb30-gbk10-java-external-engine.fbk", 10, 16384},
    {"fb5plus-gbk11-too-new.fbk", 11, 8192},
};

// Called with an empty name, it gives the folder itself, which the coverage test iterates.
std::string RealFixture(const std::string& name) { return kxtest::FixturePath("real/" + name); }

// Every file in the folder except PROVENANCE.md must have a row in one of the tables, so a fixture
// added without a row fails here.
TEST(DatabaseHeaderTest, TheTablesCoverEveryRealFixture) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    std::set<std::string> listed;
    for (const auto& c : kDatabases) listed.insert(c.file);
    for (const auto& c : kBackups) listed.insert(c.file);
    for (const auto& entry : std::filesystem::directory_iterator(RealFixture(""))) {
        const std::string name = entry.path().filename().string();
        if (name == "PROVENANCE.md") continue;
        EXPECT_TRUE(listed.count(name)) << name << " is not in the tables";
    }
}

// Each database is also checked as plausible against its real file size, and as not being a
// backup.
TEST(DatabaseHeaderTest, ReadsEveryRealDatabase) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    for (const DatabaseCase& c : kDatabases) {
        SCOPED_TRACE(c.file);
        const auto header = kx::ReadDatabaseHeader(RealFixture(c.file));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->pageSize, c.pageSize);
        EXPECT_EQ(header->odsMajor, c.odsMajor);
        EXPECT_EQ(header->odsMinor, c.odsMinor);
        EXPECT_EQ(header->firebird, c.firebird);
        EXPECT_EQ(header->dialect, c.dialect);
        EXPECT_EQ(header->shutdown, c.shutdown);
        EXPECT_FALSE(header->readOnly);
        EXPECT_EQ(header->pageBuffers, c.pageBuffers);
        EXPECT_EQ(kx::ImplausibleHeaderField(*header, std::filesystem::file_size(RealFixture(c.file))),
                  std::nullopt);
        EXPECT_FALSE(kx::ReadBackupFormat(RealFixture(c.file)).has_value());
    }
}

TEST(DatabaseHeaderTest, PageNumbersBeyondTheFileAndCountersPastTheNextAreImplausible) {
    // The baseline is 4096-byte pages, RDB$PAGES on page 3, and oldest 6, oldest active 7 and next
    // 7 in a ten-page file. Each case damages one field or shortens the file.
    kx::DatabaseHeader healthy;
    healthy.pageSize = 4096;
    healthy.odsMajor = 12;
    healthy.pagesPage = 3;
    healthy.oldestTransaction = 6;
    healthy.oldestActive = 7;
    healthy.nextTransaction = 7;
    constexpr std::uint64_t kTenPages = 10 * 4096;
    const struct {
        const char* description;
        void (*damage)(kx::DatabaseHeader&);
        std::uint64_t fileSize;
        const char* fault;  // empty: plausible
    } cases[] = {
        {"healthy", [](kx::DatabaseHeader&) {}, kTenPages, ""},
        {"oldest active one past the next", [](kx::DatabaseHeader& h) { h.oldestActive = 8; }, kTenPages, ""},
        {"RDB$PAGES far beyond", [](kx::DatabaseHeader& h) { h.pagesPage = 0xFFFFFFFF; }, kTenPages,
         "the page of RDB$PAGES 4294967295 is beyond the file's 10 pages"},
        {"RDB$PAGES at the header", [](kx::DatabaseHeader& h) { h.pagesPage = 0; }, kTenPages,
         "the page of RDB$PAGES is 0, the header page itself"},
        {"a file cut before RDB$PAGES", [](kx::DatabaseHeader&) {}, 3 * 4096 + 100,
         "the page of RDB$PAGES 3 is beyond the file's 3 pages"},
        {"next header page beyond", [](kx::DatabaseHeader& h) { h.nextHeaderPage = 10; }, kTenPages,
         "the next header page 10 is beyond the file's 10 pages"},
        {"oldest interesting past the next", [](kx::DatabaseHeader& h) { h.oldestTransaction = 0xFFFFFFF0; },
         kTenPages, "the oldest interesting transaction 4294967280 is past the next one, 7"},
        {"oldest active past the next", [](kx::DatabaseHeader& h) { h.oldestActive = 9; }, kTenPages,
         "the oldest active transaction 9 is past the next one, 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        kx::DatabaseHeader header = healthy;
        c.damage(header);
        // value_or("") turns a plausible result, nullopt, into the empty fault string used in the
        // table.
        EXPECT_EQ(kx::ImplausibleHeaderField(header, c.fileSize).value_or(""), c.fault);
    }
}

// Each backup gives its format and page size and is never taken for a database header.
TEST(DatabaseHeaderTest, RecognisesEveryRealBackupByItsFirstBytes) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    for (const BackupCase& c : kBackups) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(kx::ReadBackupFormat(RealFixture(c.file)), c.format);
        EXPECT_EQ(kx::ReadBackupPageSize(RealFixture(c.file)), c.pageSize);
        EXPECT_FALSE(kx::ReadDatabaseHeader(RealFixture(c.file)).has_value());
    }
}

TEST(DatabaseHeaderTest, FilesThatAreNeitherAreReportedAsSuch) {
    // A 1024-byte image with 1 at byte 0, a little-endian page size of 1000 at bytes 16 and 17
    // (0xE8, then 0x03), and 12 at byte 18, where FindsTheMinorWhereEachStructureKeepsIt writes
    // the ODS major.
    std::string badPageSize(1024, '\0');
    badPageSize[0] = 1;
    badPageSize[16] = static_cast<char>(1000 & 0xFF);
    badPageSize[17] = static_cast<char>(1000 >> 8);
    badPageSize[18] = 12;
    std::string tooOld = badPageSize;
    // The same image with a valid 4096 page size (0x00, then 0x10) but major 7, so only the ODS
    // age is wrong.
    tooOld[16] = 0;
    tooOld[17] = 0x10;  // 4096
    tooOld[18] = 7;
    const struct {
        const char* description;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "CREATE TABLE T (A INTEGER);\n"},
        {"shorter than a header", std::string("\x01\x00\x39\x30", 4)},
        {"a page size no database has", badPageSize},
        {"an ODS older than InterBase 4", tooOld},
        {"a backup's start without its version", std::string("\x00\x02\x04", 3)},
    };
    const kxtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // One path is reused, and each case overwrites the file.
        const std::string path = dir.File("file");
        kxtest::WriteFile(path, c.bytes);
        EXPECT_FALSE(kx::ReadDatabaseHeader(path).has_value());
        EXPECT_FALSE(kx::ReadBackupFormat(path).has_value());
    }
}

TEST(DatabaseHeaderTest, ReadsTheFlagsOfTheNewerLayout) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    std::string bytes = kx::ReadFileStart(RealFixture("fb30-ods12.0-fbtest30.fdb"));
    bytes[42] = 0x20 | 0x02;  // read-only, forced writes, dialect 1
    // Byte 43 is cleared so that only the bits set here remain in bytes 42 and 43. With 0x10
    // clear, the parser reads dialect 1, the same bit SetDialectOne clears in MorvaneTest.
    bytes[43] = 0;
    const auto header = kx::ParseDatabaseHeader(bytes);
    ASSERT_TRUE(header.has_value());
    EXPECT_TRUE(header->readOnly);
    EXPECT_TRUE(header->forcedWrites);
    EXPECT_EQ(header->dialect, 1);
    EXPECT_FALSE(header->shutdown);
}

// The minor sits at offset 62 for major 11, at 64 for 12 and 13, and at 20 for 14.
TEST(DatabaseHeaderTest, FindsTheMinorWhereEachStructureKeepsIt) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    const std::string ods12 = kx::ReadFileStart(RealFixture("fb30-ods12.0-fbtest30.fdb"));
    const struct {
        int major;
        std::size_t minorOffset;
    } cases[] = {{11, 62}, {12, 64}, {13, 64}, {14, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major);
        std::string bytes = ods12;
        bytes[18] = static_cast<char>(c.major);
        // Every candidate offset is first filled with 9, and only the expected one is then set to
        // 3, so a parser reading any other offset would report 9.
        for (const std::size_t offset : {std::size_t{20}, std::size_t{62}, std::size_t{64}}) {
            bytes[offset] = 9;
            bytes[offset + 1] = 0;
        }
        bytes[c.minorOffset] = 3;
        const auto header = kx::ParseDatabaseHeader(bytes);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->odsMajor, c.major);
        EXPECT_EQ(header->odsMinor, 3);
    }
}

// A missing file throws with the path in the message, unlike an unrecognised file, which yields an
// empty optional.
TEST(DatabaseHeaderTest, AMissingFileThrowsNamingIt) {
    const kxtest::TempDir dir;
    const std::string message =
        kxtest::MessageOfThrown<std::runtime_error>([&] { kx::ReadDatabaseHeader(dir.File("missing.fdb")); });
    EXPECT_NE(message.find("missing.fdb"), std::string::npos);
}

// Clearing forced writes must either change exactly one byte and return true, or return false and
// leave the file byte for byte as it was.
TEST(DatabaseHeaderTest, ForcedWritesAreChangedOnlyWhereNoChecksumGuardsTheHeader) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    const struct {
        const char* file;
        bool cleared;
    } cases[] = {
        {"fb30-ods12.0-fbtest30.fdb", true},        // no checksum since ODS 12
        {"fb25-ods11.2-fbtest25.fdb", true},        // Firebird's fixed checksum
        {"fb15-ods10.1-ofi2-dialect1.fdb", false},  // off already
        {"ib4-ods8.0-test.gdb", false},             // a real checksum
    };
    const kxtest::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string copy = dir.File(c.file);
        const std::string before = kxtest::ReadFile(RealFixture(c.file));
        kxtest::WriteFile(copy, before);
        EXPECT_EQ(kx::ChangeForcedWrites(copy, false), c.cleared);
        const std::string after = kxtest::ReadFile(copy);
        ASSERT_EQ(after.size(), before.size());
        std::size_t changed = 0;
        // Counts the bytes that differ between the two files. The sizes are asserted equal first,
        // so the indexes stay in range.
        for (std::size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        EXPECT_EQ(changed, c.cleared ? 1u : 0u) << "only the flag's byte";
        // For the cleared cases, the flag reads false afterwards. For the others this line holds
        // whatever the flag is.
        EXPECT_FALSE(kx::ReadDatabaseHeader(copy)->forcedWrites && c.cleared);
        if (c.cleared) {
            // Setting the flag back must restore the original file exactly, so the change touches
            // nothing but that byte.
            EXPECT_TRUE(kx::ChangeForcedWrites(copy, true));
            EXPECT_EQ(kxtest::ReadFile(copy), before) << "set again as it was";
        }
    }
}

// Databases newly created by the kit client at three page sizes read as Firebird ODS 12.0, dialect
// 3, not shut down.
TEST(DatabaseHeaderTest, ReadsDatabasesCreatedByTheKit) {
    const kxtest::TempDir dir;
    const auto client = kxtest::LoadFirebirdClient();
    for (const int pageSize : {4096, 8192, 16384}) {
        SCOPED_TRACE(pageSize);
        const std::string path = dir.File("new" + std::to_string(pageSize) + ".fdb");
        {
            kx::fb::Connection connection(*client);
            connection.Create(path, kxtest::EmbeddedOptions(), pageSize, "UTF8");
        }
        const auto header = kx::ReadDatabaseHeader(path);
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->pageSize, pageSize);
        EXPECT_EQ(header->odsMajor, 12);
        EXPECT_EQ(header->odsMinor, 0);
        EXPECT_TRUE(header->firebird);
        EXPECT_EQ(header->dialect, 3);
        EXPECT_FALSE(header->shutdown);
    }
}

TEST(DatabaseHeaderTest, EveryUseOfADatabaseMovesItsCounters) {
    const kxtest::TempDir dir;
    const auto client = kxtest::LoadFirebirdClient();
    const std::string path = dir.File("used.fdb");
    // The temporary connection is destroyed at the end of the statement, so the file is closed
    // before the first read.
    kx::fb::Connection(*client).Create(path, kxtest::EmbeddedOptions(), 8192, "UTF8");
    const auto before = kx::ReadDatabaseHeader(path);
    {
        kx::fb::Connection connection(*client);
        connection.Open(path, kxtest::EmbeddedOptions());
        for (int i = 0; i < 3; ++i)
            kx::fb::ExecuteInOwnTransaction(connection, "CREATE SEQUENCE S" + std::to_string(i));
    }
    const auto after = kx::ReadDatabaseHeader(path);
    ASSERT_TRUE(before && after);
    // Three CREATE SEQUENCE statements, each in its own transaction, raise the next transaction by
    // at least 3, and the new attachment raises its id.
    EXPECT_GE(after->nextTransaction, before->nextTransaction + 3);
    EXPECT_GT(after->attachmentId, before->attachmentId);
    // Whatever the counters become, their order must hold: oldest at most oldest active, and
    // oldest active at most next.
    EXPECT_LE(after->oldestTransaction, after->oldestActive);
    EXPECT_LE(after->oldestActive, after->nextTransaction);
}

}  // namespace
