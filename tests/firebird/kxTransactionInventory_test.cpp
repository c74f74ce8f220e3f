#include "firebird/kxTransactionInventory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "support/kxFirebirdKit.h"
#include "support/kxTestSupport.h"

namespace {

// What became of the transactions of each real database, as its inventory pages hold it.
struct RealCase {
    const char* file;
    bool everyTransactionCommitted;
};

const RealCase kRealDatabases[] = {
    {"ib4-ods8.0-test.gdb", true},
    {"ib5-ods9.1-events.gdb", true},
    {"ib6-ods10.0-elmadb-dialect1.gdb", false},  // the last one active, five pages out of order
    {"ib6-ods10.0-yachts.gdb", true},
    {"fb10-ods10.0-activity.fdb", true},
    {"fb10-ods10.0-goods-dialect1.fdb", false},  // one dead, four pages
    {"fb10to15-ods10.1-as3ap.fdb", true},
    {"fb15-ods10.1-fb152error.fdb", true},
    {"fb15-ods10.1-ofi2-dialect1.fdb", false},  // the last one active
    {"fb20-ods11.0-bugdb-page1k-dialect1.gdb", true},
    {"fb20-ods11.0-fbtest20.fdb", false},
    {"fb21-ods11.1-fbtest21.fdb", true},
    {"fb25-ods11.2-fbtest25.fdb", false},
    {"fb30-ods12.0-fbtest30.fdb", false},
    {"fb30-ods12.0-shutdown.fdb", true},
    {"fb30prerelease-ods12.0-fbtest30-2013.fdb", true},
};

TEST(TransactionInventoryTest, ReadsWhatBecameOfTheTransactionsOfEveryRealDatabase) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    for (const RealCase& c : kRealDatabases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(kx::EveryTransactionCommitted(kxtest::FixturePath(std::string("real/") + c.file)),
                  c.everyTransactionCommitted);
    }
}

using Work = std::function<void(kx::fb::Connection&)>;

struct MadeCase {
    const char* name;
    Work work;
    bool everyTransactionCommitted;
};

void InsertAndRollBack(kx::fb::Connection& connection, std::vector<std::string> params) {
    kx::fb::Transaction transaction(connection, std::move(params));
    transaction.Start();
    kx::fb::Statement insert(connection, transaction);
    insert.SetSQL("INSERT INTO T VALUES (3)");
    insert.Execute();
    transaction.Rollback();
}

TEST(TransactionInventoryTest, OnlyARollbackWithoutUndoLogLeavesSomethingToSweep) {
    const MadeCase cases[] = {
        {"commits only",
         [](kx::fb::Connection& c) { kx::fb::ExecuteInOwnTransaction(c, "UPDATE T SET I = I + 1"); }, true},
        // The undo log takes the change back; the transaction counts as committed.
        {"a rollback with undo log",
         [](kx::fb::Connection& c) {
             InsertAndRollBack(c, {"write", "concurrency", "wait"});
         },
         true},
        {"a rollback without undo log",
         [](kx::fb::Connection& c) {
             InsertAndRollBack(c, {"write", "concurrency", "wait", "no_auto_undo"});
         },
         false},
    };
    const kxtest::TempDir dir;
    const auto client = kxtest::LoadFirebirdClient();
    for (const MadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(std::string(c.name) + ".fdb");
        {
            kx::fb::Connection connection(*client);
            connection.Create(path, kxtest::EmbeddedOptions(), 8192, "UTF8");
            kx::fb::ExecuteInOwnTransaction(connection, "CREATE TABLE T (I INTEGER)");
            kx::fb::ExecuteInOwnTransaction(connection, "INSERT INTO T VALUES (1)");
            c.work(connection);
        }
        EXPECT_EQ(kx::EveryTransactionCommitted(path), c.everyTransactionCommitted);
    }
}

// A page of the inventory that is missing leaves the answer open: the sweep then runs.
TEST(TransactionInventoryTest, AnInventoryPageMissingFromTheChainTellsNothing) {
    const kxtest::TempDir dir;
    const std::string path = dir.File("pages.fdb");
    constexpr int kPageSize = 1024;  // 4016 transactions to a page
    {
        const auto client = kxtest::LoadFirebirdClient();
        kx::fb::Connection(*client).Create(path, kxtest::EmbeddedOptions(), kPageSize, "UTF8");
        kx::ChangeForcedWrites(path, false);
        kx::fb::Connection connection(*client);
        connection.Open(path, kxtest::EmbeddedOptions());
        kx::fb::Transaction transaction(connection, {"read", "concurrency", "wait"});
        for (int i = 0; i < 4100; ++i) {
            transaction.Start();
            transaction.Commit();
        }
    }
    ASSERT_TRUE(kx::EveryTransactionCommitted(path));
    // The last inventory page is the one that names no next.
    std::string bytes = kxtest::ReadFile(path);
    for (std::size_t page = bytes.size() / kPageSize; page-- > 0;) {
        const std::size_t at = page * kPageSize;
        if (bytes[at] == 3 && bytes.compare(at + 16, 4, std::string(4, '\0')) == 0) {
            bytes[at] = 5;  // a data page's type
            break;
        }
    }
    kxtest::WriteFile(path, bytes);
    EXPECT_FALSE(kx::EveryTransactionCommitted(path));
}

TEST(TransactionInventoryTest, AFileThatIsNoDatabaseTellsNothingAndAMissingOneThrows) {
    const kxtest::TempDir dir;
    kxtest::WriteFile(dir.File("text.fdb"), std::string(8192, 'x'));
    EXPECT_FALSE(kx::EveryTransactionCommitted(dir.File("text.fdb")));
    EXPECT_THROW(kx::EveryTransactionCommitted(dir.File("missing.fdb")), std::runtime_error);
}

}  // namespace
