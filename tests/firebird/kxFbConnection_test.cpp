/*
 * Tests Connection against the embedded engine through a client loaded for each test. It covers
 * creating and opening databases and reading their ODS version, page size, dialect, buffers and
 * character set. It checks server errors with their codes and messages, and running DDL under the
 * database's dialect against another client dialect. It also checks the rules for a closed
 * connection: Close commits active transactions, unloading the library closes the connection, and
 * a bad character set name is refused before the create statement is built.
 */
#include "firebird/kxFbConnection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/kxText.h"
#include "firebird/kxFbCharset.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbService.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "support/kxFirebirdKit.h"
#include "support/kxTestSupport.h"

namespace {

using kx::fb::Connection;
using kx::fb::Statement;
using kx::fb::Transaction;

class FbConnectionTest : public testing::Test {
protected:
    // Runs sql in a read-only, read-committed, nowait transaction and gives the first column of
    // the first row as text, or "<no row>" when the result is empty.
    std::string QueryText(Connection& connection, const std::string& sql) {
        Transaction transaction(connection, {"read_committed", "rec_version", "nowait", "read"});
        transaction.Start();
        Statement statement(connection, transaction);
        statement.SetSQL(sql);
        statement.Execute();
        return statement.Eof() ? "<no row>" : statement.Field(0).AsText();
    }

    // client_ is declared before dir_, so the library is loaded before the temporary directory
    // exists and is destroyed after it.
    std::unique_ptr<kx::fb::Client> client_ = kxtest::LoadFirebirdClient();
    kxtest::TempDir dir_;
};

TEST_F(FbConnectionTest, ANewDatabaseHasTheODSPageSizeAndCharacterSetItWasCreatedWith) {
    const struct {
        int pageSize;
        const char* charset;
        const char* expectedCharset;
    } cases[] = {{4096, "WIN1251", "WIN1251"}, {8192, "UTF8", "UTF8"}, {16384, "", "NONE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageSize);
        const std::string path = dir_.File("db" + std::to_string(c.pageSize) + ".fdb");
        Connection connection(*client_);
        connection.Create(path, kxtest::EmbeddedOptions(), c.pageSize, c.charset);
        connection.Close();
        connection.Open(path, kxtest::EmbeddedOptions());
        EXPECT_EQ(connection.OdsMajorVersion(), 12);
        EXPECT_EQ(connection.OdsMinorVersion(), 0);
        EXPECT_EQ(connection.PageSize(), c.pageSize);
        EXPECT_EQ(connection.Dialect(), 3);
        EXPECT_GT(connection.NumBuffers(), 0);
        // rdb$character_set_name is a fixed CHAR column padded with blanks, so it is trimmed
        // before comparing.
        EXPECT_EQ(
            kx::Trim(QueryText(connection, "SELECT rdb$character_set_name AS char_set FROM rdb$database")),
            c.expectedCharset);
    }
}

TEST_F(FbConnectionTest, ConnectsWithAndWithoutACharacterSet) {
    const std::string path = dir_.File("charset.fdb");
    // The database's default set is UTF8, while each attachment below asks for its own set.
    Connection(*client_).Create(path, kxtest::EmbeddedOptions(), 0, "UTF8");
    const struct {
        const char* charset;
        const char* attachmentCharset;
    } cases[] = {{"", "NONE"}, {"WIN1251", "WIN1251"}, {"utf8", "UTF8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset);
        Connection connection(*client_);
        connection.Open(path, kxtest::EmbeddedOptions(c.charset));
        EXPECT_TRUE(connection.IsOpen());
        EXPECT_EQ(connection.GetCharset().Name(), c.attachmentCharset);
        // What the server took for this attachment's character set.
        EXPECT_EQ(kx::Trim(QueryText(
                      connection,
                      "SELECT rdb$character_set_name FROM mon$attachments a JOIN rdb$character_sets c"
                      " ON c.rdb$character_set_id = a.mon$character_set_id"
                      " WHERE a.mon$attachment_id = CURRENT_CONNECTION")),
                  c.attachmentCharset);
        connection.Close();
        EXPECT_FALSE(connection.IsOpen());
    }
}

TEST_F(FbConnectionTest, AMissingFileGivesTheServersOwnError) {
    Connection connection(*client_);
    try {
        connection.Open(dir_.File("missing.fdb"), kxtest::EmbeddedOptions());
        FAIL() << "no exception";
    } catch (const kx::fb::ServerError& error) {
        // The server gives two codes. ErrorCode is the first of them, and SQLCode is the server's
        // -902.
        EXPECT_EQ(error.ErrorCodes(), (std::vector<std::int64_t>{335544344, 335544734}));
        EXPECT_EQ(error.ErrorCode(), 335544344);
        EXPECT_EQ(error.SQLCode(), -902);
        const std::string message = error.what();
        EXPECT_NE(message.find("I/O error during \"open\" operation for file"), std::string::npos) << message;
        EXPECT_NE(message.find("missing.fdb"), std::string::npos) << message;
        // The operating system's text comes on its own line after the server's message.
        EXPECT_NE(message.find("\nNo such file or directory"), std::string::npos) << message;
    }
    // A failed open leaves the connection closed.
    EXPECT_FALSE(connection.IsOpen());
}

TEST_F(FbConnectionTest, AFileThatIsNoDatabaseGivesBadDbFormat) {
    const std::string path = dir_.File("text.fdb");
    // 8192 bytes of 'x', large enough to hold a header page but not a valid one.
    kxtest::WriteFile(path, std::string(8192, 'x'));
    Connection connection(*client_);
    try {
        connection.Open(path, kxtest::EmbeddedOptions());
        FAIL() << "no exception";
    } catch (const kx::fb::ServerError& error) {
        // HasErrorCode looks through every code of the error, not only the first.
        EXPECT_TRUE(error.HasErrorCode(335544323)) << error.what();
        EXPECT_NE(std::string(error.what()).find("is not a valid database"), std::string::npos)
            << error.what();
    }
}

TEST_F(FbConnectionTest, ReadsTheDialectOfTheDatabaseAndRunsDdlInIt) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    const std::string path = dir_.File("dialect1.fdb");
    {
        kx::fb::Service service(*client_);
        service.Attach("SYSDBA", "masterkey");
        // Restores the dialect-1 fixture backup with option 0x1000, the value the service tests
        // name kRestoreReplace. The service is detached at the end of the scope, before the
        // connection opens the result.
        service.Start(
            kx::fb::ServiceRequest(kx::fb::spb::kActionRestore)
                .AddText(kx::fb::spb::kBackupFile, kxtest::FixturePath("real/fb25-gbk9-dialect1.fbk"))
                .AddText(kx::fb::spb::kDatabaseName, path)
                .AddInteger(kx::fb::spb::kOptions, 0x1000));
        // The output is read to its end so the restore has finished before the database is opened.
        service.ReadOutput();
    }
    Connection connection(*client_);
    connection.Open(path, kxtest::EmbeddedOptions());
    EXPECT_EQ(connection.Dialect(), 1);
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    // NUMERIC(15,2) means something else in each dialect, so the server checks the client's dialect.
    statement.SetSQL("CREATE TABLE CNV$DATA (ID INTEGER, AMOUNT NUMERIC(15,2))");
    EXPECT_NO_THROW(statement.Execute());
    transaction.Commit();

    // A dialect-3 client is refused such DDL here.
    connection.SetDialect(3);
    transaction.Start();
    statement.SetSQL("CREATE TABLE CNV$OTHER (ID INTEGER, AMOUNT NUMERIC(15,2))");
    try {
        statement.Execute();
        FAIL() << "no exception";
    } catch (const kx::fb::ServerError& error) {
        // The server refuses with 335544793.
        EXPECT_TRUE(error.HasErrorCode(335544793))
            << error.what();  // not allowed by the database's dialect 1
    }
    transaction.Rollback();
}

TEST_F(FbConnectionTest, OpeningTwiceOrUsingAClosedConnectionIsRefused) {
    const std::string path = dir_.File("twice.fdb");
    Connection connection(*client_);
    connection.Create(path, kxtest::EmbeddedOptions(), 0, "");
    // Opening an open connection throws instead of attaching a second time.
    EXPECT_THROW(connection.Open(path, kxtest::EmbeddedOptions()), std::runtime_error);
    connection.Close();
    connection.Close();  // closing again does nothing
    // A closed connection refuses queries about the database, and a transaction on it refuses to
    // start.
    EXPECT_THROW(connection.PageSize(), std::runtime_error);
    Transaction transaction(connection);
    EXPECT_THROW(transaction.Start(), std::runtime_error);
}

TEST_F(FbConnectionTest, ClosingCommitsTheActiveTransactions) {
    const std::string path = dir_.File("commit.fdb");
    Connection connection(*client_);
    connection.Create(path, kxtest::EmbeddedOptions(), 0, "");
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    statement.SetSQL("CREATE TABLE T (ID INTEGER)");
    statement.Execute();
    // The transaction is still active here, and Close must commit it. Reopening shows the table
    // exists.
    connection.Close();
    EXPECT_FALSE(transaction.InTransaction());
    connection.Open(path, kxtest::EmbeddedOptions());
    EXPECT_EQ(QueryText(connection, "SELECT COUNT(*) FROM rdb$relations WHERE rdb$relation_name = 'T'"), "1");
}

TEST_F(FbConnectionTest, UnloadingTheLibraryClosesTheConnection) {
    const std::string path = dir_.File("unload.fdb");
    Connection connection(*client_);
    connection.Create(path, kxtest::EmbeddedOptions(), 0, "");
    Transaction transaction(connection);
    transaction.Start();
    // Unloading the library closes the connection and ends its transaction. A later Close does
    // nothing and does not throw.
    client_->Unload();
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_FALSE(transaction.InTransaction());
    EXPECT_NO_THROW(connection.Close());
}

TEST_F(FbConnectionTest, ACharacterSetNameCannotChangeTheCreateStatement) {
    Connection connection(*client_);
    // A character set name with more than a name in it is rejected with invalid_argument.
    EXPECT_THROW(connection.Create(dir_.File("x.fdb"), kxtest::EmbeddedOptions(), 0, "UTF8 COLLATION X"),
                 std::invalid_argument);
    // A quote in the file name is part of the name.
    const std::string path = dir_.File("it's.fdb");
    connection.Create(path, kxtest::EmbeddedOptions(), 0, "");
    // The database file was created under the quoted name and is not empty.
    EXPECT_TRUE(kxtest::ReadFile(path).size() > 0);
}

}  // namespace
