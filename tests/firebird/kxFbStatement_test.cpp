/*
 * Tests Statement against the embedded engine: preparing, binding and executing SQL, and reading
 * rows. Text written and read through WIN1251 and UTF8 connections must come back unchanged. Named
 * parameters match regardless of case, a name used twice binds both places, and an unset parameter
 * is NULL. The tests also cover positional parameters with parsing off and blobs of text and
 * binary data. Column types are read as text, numbers and NULL. Other tests check changed-row
 * counts, server errors in UTF-8, and that a statement needs a started transaction. CreateDatabase
 * and Execute build the shared table and run single statements in their own committed
 * transactions.
 */
#include "firebird/kxFbStatement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/kxText.h"
#include "firebird/kxFbCharset.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbTransaction.h"
#include "support/kxFirebirdKit.h"
#include "support/kxTestSupport.h"

namespace {

using kx::fb::Connection;
using kx::fb::Statement;
using kx::fb::Transaction;

// Text values in this file are UTF-8. The string includes Ё, ё and №, which must survive
// conversion to and from WIN1251.
const std::string kCyrillic = "Съешь же ещё этих мягких французских булок, да выпей чаю. ЁЖИК ёжик №1";

// Gives 256 bytes, each value from 0 to 255 exactly once.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

class FbStatementTest : public testing::Test {
protected:
    // A database with a table of every kind of column the program reads, in the given default character set.
    std::string CreateDatabase(const std::string& name, const std::string& charset) {
        // Each database has 8192-byte pages, and its default character set decides how NAME and
        // MEMO are stored.
        const std::string path = dir_.File(name);
        Connection connection(*client_);
        connection.Create(path, kxtest::EmbeddedOptions(), 8192, charset);
        Execute(
            connection,
            "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(100), FIXED CHAR(10), MEMO BLOB SUB_TYPE TEXT,"
            " DATA BLOB SUB_TYPE BINARY, AMOUNT NUMERIC(15,2), RATIO DOUBLE PRECISION, BORN DATE,"
            " STAMP TIMESTAMP, FLAG BOOLEAN, RAW VARCHAR(10) CHARACTER SET OCTETS)");
        return path;
    }

    void Execute(Connection& connection, const std::string& sql) {
        // Runs sql in a transaction of its own and commits it, so later connections see the
        // change.
        Transaction transaction(connection);
        transaction.Start();
        Statement statement(connection, transaction);
        statement.SetSQL(sql);
        statement.Execute();
        transaction.Commit();
    }

    std::unique_ptr<kx::fb::Client> client_ = kxtest::LoadFirebirdClient();
    kxtest::TempDir dir_;
};

TEST_F(FbStatementTest, CyrillicTextComesBackUnchangedThroughWin1251AndUtf8Connections) {
    // Two database sets, times two writing sets, times two reading sets: eight combinations.
    for (const char* databaseCharset : {"UTF8", "WIN1251"}) {
        const std::string path =
            CreateDatabase(std::string("cyr-") + databaseCharset + ".fdb", databaseCharset);
        for (const char* writeCharset : {"WIN1251", "UTF8"}) {
            Connection writer(*client_);
            writer.Open(path, kxtest::EmbeddedOptions(writeCharset));
            Transaction writing(writer);
            writing.Start();
            Statement insert(writer, writing);
            // Emptying the table first leaves exactly one row after each write pass.
            insert.SetSQL("DELETE FROM T");
            insert.Execute();
            insert.SetSQL("INSERT INTO T (ID, NAME, MEMO) VALUES (1, :name, :memo)");
            // "NAME" and "memo" match :name and :memo because names are compared upper-cased.
            insert.ParamByName("NAME").SetText(kCyrillic);
            insert.ParamByName("memo").SetText(kCyrillic + "\n" + kCyrillic);
            insert.Execute();
            writing.Commit();
            for (const char* readCharset : {"WIN1251", "UTF8"}) {
                SCOPED_TRACE(std::string(databaseCharset) + " written " + writeCharset + " read " +
                             readCharset);
                Connection reader(*client_);
                reader.Open(path, kxtest::EmbeddedOptions(readCharset));
                Transaction reading(reader, {"read_committed", "rec_version", "nowait", "read"});
                reading.Start();
                Statement select(reader, reading);
                select.SetSQL("SELECT NAME, MEMO FROM T");
                select.Execute();
                ASSERT_FALSE(select.Eof());
                // Field names are matched regardless of case as well.
                EXPECT_EQ(select.FieldByName("name").AsText(), kCyrillic);
                EXPECT_EQ(select.FieldByName("MEMO").AsText(), kCyrillic + "\n" + kCyrillic);
            }
        }
    }
}

TEST_F(FbStatementTest, NamedParametersFindTheRowTheSpecifiedWay) {
    Connection connection(*client_);
    connection.Create(dir_.File("named.fdb"), kxtest::EmbeddedOptions("WIN1251"), 0, "WIN1251");
    Execute(connection, "CREATE TABLE CNV$DATA (ID INTEGER)");
    Transaction transaction(connection, {"read_committed", "rec_version", "nowait", "read"});
    transaction.Start();
    Statement statement(connection, transaction);
    statement.SetSQL(
        "SELECT rdb$relation_name FROM rdb$relations WHERE UPPER(rdb$relation_name) = UPPER(:rel_name) ");
    // The value is bound by the upper-case name, while the SQL uses :rel_name.
    statement.ParamByName("REL_NAME").SetText("cnv$data");
    statement.Execute();
    ASSERT_FALSE(statement.Eof());
    EXPECT_EQ(kx::Trim(statement.Field(0).AsText()), "CNV$DATA");
    // Next returns false at the end of the result and Eof then holds.
    EXPECT_FALSE(statement.Next());
    EXPECT_TRUE(statement.Eof());

    // Executing again with another value reuses the prepared statement.
    statement.ParamByName("rel_name").SetText("NO$SUCH");
    statement.Execute();
    EXPECT_TRUE(statement.Eof());
    // A name the statement does not contain throws invalid_argument.
    EXPECT_THROW(statement.ParamByName("OTHER"), std::invalid_argument);
}

TEST_F(FbStatementTest, ANameUsedTwiceSetsBothPlacesAndAnUnsetParameterIsNull) {
    Connection connection(*client_);
    connection.Create(dir_.File("twice.fdb"), kxtest::EmbeddedOptions("UTF8"), 0, "UTF8");
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    statement.SetSQL(
        "SELECT CAST(:a AS INTEGER) + CAST(:A AS INTEGER), CAST(:b AS VARCHAR(5)) FROM rdb$database");
    // :a and :A are one name, so one value fills both places: 21 + 21 = 42. :b is never set, so it
    // reaches the server as NULL.
    statement.ParamByName("a").SetInteger(21);
    statement.Execute();
    EXPECT_EQ(statement.Field(0).AsInteger(), 42);
    EXPECT_TRUE(statement.Field(1).IsNull());
}

TEST_F(FbStatementTest, WithParsingOffTheTextReachesTheServerUnchanged) {
    Connection connection(*client_);
    connection.Create(dir_.File("off.fdb"), kxtest::EmbeddedOptions("UTF8"), 0, "UTF8");
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    // With parsing off the colons inside the procedure body reach the server as written.
    statement.SetParamCheck(false);
    // A procedure body refers to its variables with a colon.
    statement.SetSQL(
        "CREATE PROCEDURE P (X INTEGER) RETURNS (Y INTEGER) AS\n"
        "DECLARE VARIABLE Z INTEGER;\n"
        "BEGIN Z = :X * 2; Y = :Z; SUSPEND; END");
    statement.Execute();
    transaction.Commit();
    transaction.Start();
    // Only '?' marks bind here, by position.
    statement.SetSQL("EXECUTE PROCEDURE P ?");
    statement.Param(0).SetInteger(5);
    statement.Execute();
    ASSERT_FALSE(statement.Eof());
    // P doubles its argument: 5 * 2 = 10.
    EXPECT_EQ(statement.FieldByName("Y").AsInteger(), 10);
    // With parsing off, no parameter has a name.
    EXPECT_THROW(statement.ParamByName("X"), std::invalid_argument);
    // Setting Param(1) does not throw by itself; Execute finds a second value for a statement that
    // takes one.
    statement.Param(1).SetInteger(1);
    EXPECT_THROW(statement.Execute(), std::invalid_argument);  // more values than the statement takes
}

TEST_F(FbStatementTest, BlobsRoundTripTextAndEveryByteValue) {
    const std::string path = CreateDatabase("blobs.fdb", "WIN1251");
    std::string longText;
    while (longText.size() < 200000) longText += kCyrillic + "\n";
    std::string binary;
    // 300 copies of every byte value: 76800 bytes.
    for (int i = 0; i < 300; ++i) binary += AllBytes();
    Connection connection(*client_);
    connection.Open(path, kxtest::EmbeddedOptions("WIN1251"));
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    statement.SetSQL("INSERT INTO T (ID, MEMO, DATA, RAW) VALUES (:id, :memo, :data, :raw)");
    statement.ParamByName("ID").SetInteger(1);
    statement.ParamByName("MEMO").SetText(longText);
    statement.ParamByName("DATA").SetBytes(AllBytes());
    // The length is given because the bytes include a zero, which would otherwise end the string.
    statement.ParamByName("RAW").SetBytes(std::string("\x00\xFF\x98\x01", 4));
    statement.Execute();
    statement.ParamByName("ID").SetInteger(2);
    statement.ParamByName("MEMO").SetText("");
    statement.ParamByName("DATA").SetBytes(binary);
    statement.ParamByName("RAW").SetNull();  // values stay from one execution to the next until changed
    statement.Execute();
    transaction.Commit();

    transaction.Start();
    statement.SetSQL("SELECT MEMO, DATA, RAW FROM T ORDER BY ID");
    statement.Execute();
    // ORDER BY ID makes the first row the one with ID 1.
    EXPECT_EQ(statement.Field(0).AsText(), longText);
    EXPECT_EQ(statement.Field(1).AsBytes(), AllBytes());
    EXPECT_EQ(statement.Field(2).AsBytes(), std::string("\x00\xFF\x98\x01", 4));
    // As text, binary bytes are one character each, so nothing is lost.
    EXPECT_EQ(kx::fb::Charset("OCTETS").FromUtf8(statement.Field(2).AsText()),
              std::string("\x00\xFF\x98\x01", 4));
    ASSERT_TRUE(statement.Next());
    // An empty text blob reads as "" and is not NULL.
    EXPECT_EQ(statement.Field(0).AsText(), "");
    EXPECT_FALSE(statement.Field(0).IsNull());
    EXPECT_EQ(statement.Field(1).AsBytes(), binary);
    EXPECT_TRUE(statement.Field(2).IsNull());
}

TEST_F(FbStatementTest, ColumnsReadAsTextNumbersAndNull) {
    const std::string path = CreateDatabase("types.fdb", "UTF8");
    Connection connection(*client_);
    connection.Open(path, kxtest::EmbeddedOptions("UTF8"));
    Execute(connection,
            "INSERT INTO T (ID, NAME, FIXED, AMOUNT, RATIO, BORN, STAMP, FLAG) VALUES (7, 'abc', 'ab', "
            "-1234.5, 0.25,"
            " '2024-02-29', '2024-05-01 13:45:06.5', TRUE)");
    Execute(connection, "INSERT INTO T (ID) VALUES (8)");
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    statement.SetSQL("SELECT ID, NAME, FIXED, AMOUNT, RATIO, BORN, STAMP, FLAG, MEMO FROM T ORDER BY ID");
    statement.Execute();
    EXPECT_EQ(statement.FieldCount(), 9);
    EXPECT_EQ(statement.FieldByName("id").AsText(), "7");
    EXPECT_EQ(statement.FieldByName("NAME").AsText(), "abc");
    EXPECT_EQ(kx::Trim(statement.FieldByName("FIXED").AsText()), "ab");
    // AMOUNT has two decimals, so -1234.5 reads as "-1234.50".
    EXPECT_EQ(statement.FieldByName("AMOUNT").AsText(), "-1234.50");
    // As an integer the half is rounded away from zero: -1234.5 gives -1235.
    EXPECT_EQ(statement.FieldByName("AMOUNT").AsInteger(), -1235);
    EXPECT_DOUBLE_EQ(statement.FieldByName("AMOUNT").AsDouble(), -1234.5);
    EXPECT_EQ(statement.FieldByName("RATIO").AsText(), "0.25");
    EXPECT_EQ(statement.FieldByName("BORN").AsText(), "2024-02-29");
    // A timestamp is written with four fractional digits: .5 gives .5000.
    EXPECT_EQ(statement.FieldByName("STAMP").AsText(), "2024-05-01 13:45:06.5000");
    EXPECT_EQ(statement.FieldByName("FLAG").AsText(), "TRUE");
    // Text that is not a number throws when read as an integer.
    EXPECT_THROW(statement.FieldByName("NAME").AsInteger(), std::runtime_error);
    ASSERT_TRUE(statement.Next());
    // Starts at 1 because ID, column 0, is set in the second row. Every other column is NULL and
    // reads as "" and 0.
    for (int i = 1; i < statement.FieldCount(); ++i) {
        SCOPED_TRACE(statement.Field(i).Name());
        EXPECT_TRUE(statement.Field(i).IsNull());
        EXPECT_EQ(statement.Field(i).AsText(), "");
        EXPECT_EQ(statement.Field(i).AsInteger(), 0);
    }
    EXPECT_FALSE(statement.Next());
    // Past the last row there is no current row, so reading a field throws.
    EXPECT_THROW(statement.Field(0).AsText(), std::runtime_error);  // no current row
    EXPECT_THROW(statement.FieldByName("NOPE"), std::invalid_argument);
}

TEST_F(FbStatementTest, CountsChangedRowsAndReportsServerErrors) {
    const std::string path = CreateDatabase("rows.fdb", "UTF8");
    Connection connection(*client_);
    connection.Open(path, kxtest::EmbeddedOptions("UTF8"));
    Transaction transaction(connection);
    transaction.Start();
    Statement statement(connection, transaction);
    statement.SetSQL(
        "INSERT INTO T (ID) SELECT rdb$relation_id FROM rdb$relations WHERE rdb$relation_id < 3");
    statement.Execute();
    // rdb$relation_id below 3 gives ids 0, 1 and 2: three rows. The update with ID > 0 changes two
    // of them.
    EXPECT_EQ(statement.RowsAffected(), 3);
    statement.SetSQL("UPDATE T SET NAME = 'x' WHERE ID > 0");
    statement.Execute();
    EXPECT_EQ(statement.RowsAffected(), 2);
    statement.SetSQL("SELEKT 1 FROM rdb$database");
    try {
        statement.Execute();
        FAIL() << "no exception";
    } catch (const kx::fb::ServerError& error) {
        // -104 is the SQL code the server gives for this syntax error, and its message names the
        // bad token.
        EXPECT_EQ(error.SQLCode(), -104);
        EXPECT_NE(std::string(error.what()).find("SELEKT"), std::string::npos) << error.what();
    }
}

TEST_F(FbStatementTest, ServerMessagesNamingObjectsAreUtf8InEveryConnectionCharacterSet) {
    const std::string path = CreateDatabase("message.fdb", "UTF8");
    for (const char* charset : {"WIN1251", "UTF8"}) {
        SCOPED_TRACE(charset);
        Connection connection(*client_);
        connection.Open(path, kxtest::EmbeddedOptions(charset));
        Transaction transaction(connection);
        transaction.Start();
        Statement statement(connection, transaction);
        statement.SetSQL("SELECT * FROM \"Таблица\"");
        // The quoted identifier is Cyrillic. The message must carry it in UTF-8 on a WIN1251
        // connection too.
        const std::string message =
            kxtest::MessageOfThrown<kx::fb::ServerError>([&] { statement.Execute(); });
        EXPECT_NE(message.find("Table unknown\nТаблица"), std::string::npos) << message;
    }
}

TEST_F(FbStatementTest, AStatementNeedsAnActiveTransaction) {
    Connection connection(*client_);
    connection.Create(dir_.File("inactive.fdb"), kxtest::EmbeddedOptions(), 0, "");
    Transaction transaction(connection);
    Statement statement(connection, transaction);
    statement.SetSQL("SELECT 1 FROM rdb$database");
    // A transaction that has not started makes Execute throw runtime_error.
    EXPECT_THROW(statement.Execute(), std::runtime_error);
    transaction.Start();
    statement.Execute();
    transaction.Commit();  // the commit closes the cursor; closing the statement after it is quiet
    EXPECT_NO_THROW(statement.Close());
}

}  // namespace
