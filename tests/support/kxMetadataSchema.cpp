/*
 * Supplies a sample schema for conversion tests: tables with computed fields, stacked views,
 * external functions, procedures, triggers with comments and CRLF line ends, a role and grants,
 * plus a schema in which a computed field and a view read each other. Each helper opens its own
 * embedded connection on a kit: one creates a database from a statement list, one runs statements
 * as another user, one reads a single text column sorted, and one takes a metadata snapshot.
 * ExpectMetadataSchemaConverted checks a converted copy against a snapshot taken beforehand, under
 * the substitutions that kMetadataSubstitutionFile asks for.
 */
#include "support/kxMetadataSchema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMetadataSnapshot.h"

namespace kxtest {

namespace {

std::vector<std::string> Concatenated(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

const std::vector<std::string>& SampleRoutines() {
    // kMetadataSchema's initializer calls this function; a function-local static is built on its
    // first call, so it is ready whatever the order in which namespace-scope globals are
    // initialized.
    static const std::vector<std::string> routines = {
        "DECLARE EXTERNAL FUNCTION STRLEN CSTRING(32767) RETURNS INTEGER BY VALUE ENTRY_POINT 'IB_UDF_strlen'"
        " MODULE_NAME 'ib_udf'",
        "CREATE PROCEDURE P_NOTHING AS BEGIN EXIT; END",
        "CREATE PROCEDURE P_ADD (A INTEGER, B NUMERIC(15, 2)) RETURNS (C NUMERIC(15, 2)) AS\r\n"
        "BEGIN\r\n  C = :A + :B; /* adds */\r\nEND",
        "CREATE PROCEDURE P_LIST RETURNS (ID INTEGER, NOTE BLOB SUB_TYPE 1 SEGMENT SIZE 80) AS\r\n"
        "BEGIN\r\n  FOR SELECT ID, NOTES FROM CUSTOMERS INTO :ID, :NOTE DO SUSPEND;\r\nEND",
    };
    return routines;
}

// Statements run in list order, so each comes after what it uses: P_LIST and the triggers after
// CUSTOMERS, P_LEN after STRLEN, TR_UDF after F_ABS, and the grants after the views, procedure,
// trigger and role they name.
const std::vector<std::string> kMetadataSchema = Concatenated(
    {{
         "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, FIRST_NAME VARCHAR(20), LAST_NAME VARCHAR(20),"
         " BALANCE NUMERIC(15, 2), FULL_NAME COMPUTED BY (FIRST_NAME || ' ' || LAST_NAME), NOTES BLOB SUB_TYPE 1,"
         " CREDIT COMPUTED BY (BALANCE * 2))",
         "CREATE TABLE \"orders\" (\"Id\" INTEGER, \"Amount\" NUMERIC(9, 2), \"Total\" COMPUTED BY (\"Amount\" * "
         "2),"
         " QTY INTEGER)",
         "CREATE VIEW V_CUSTOMERS (ID, NAME) AS SELECT ID, FULL_NAME FROM CUSTOMERS",
         "CREATE VIEW V_RICH (ID, NAME) AS SELECT ID, NAME FROM V_CUSTOMERS WHERE ID > 10",
         "DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT "
         "'IB_UDF_abs'"
         " MODULE_NAME 'ib_udf'",
     },
     SampleRoutines(),
     {
         "CREATE PROCEDURE P_LEN (S VARCHAR(100)) RETURNS (N INTEGER) AS\r\nBEGIN\r\n  N = STRLEN(:S);\r\nEND",
         "CREATE TRIGGER TR_CUSTOMERS FOR CUSTOMERS BEFORE INSERT AS\r\n"
         "BEGIN -- a BEGIN in a line comment\r\n  /* inner */ NEW.ID = COALESCE(NEW.ID, 0);\r\nEND",
         "CREATE TRIGGER TR_UDF FOR CUSTOMERS BEFORE UPDATE AS\r\nBEGIN\r\n  NEW.BALANCE = "
         "F_ABS(NEW.BALANCE);\r\nEND",
         "CREATE ROLE R_READERS",
         "GRANT SELECT ON V_CUSTOMERS TO CLERK WITH GRANT OPTION",
         "GRANT SELECT ON V_CUSTOMERS TO ROLE R_READERS",
         "GRANT SELECT ON V_CUSTOMERS TO PROCEDURE P_ADD",
         "GRANT SELECT ON V_CUSTOMERS TO TRIGGER TR_CUSTOMERS",
         "GRANT UPDATE (ID) ON V_CUSTOMERS TO CLERK",
         "GRANT SELECT ON V_RICH TO PUBLIC",
         "GRANT REFERENCES (FULL_NAME) ON CUSTOMERS TO CLERK WITH GRANT OPTION",
         "GRANT UPDATE (\"Total\") ON \"orders\" TO \"john\"",
     }});

// Firebird 3.0 lets a computed field be altered to read a view that shows it.
const std::vector<std::string> kCircleSchema = {
    "CREATE TABLE T (A INTEGER, C COMPUTED BY (A))",
    "CREATE VIEW V AS SELECT A, C FROM T",
    "ALTER TABLE T ALTER C COMPUTED BY ((SELECT COUNT(*) FROM V))",
    "CREATE PROCEDURE P AS BEGIN EXIT; END",
    "DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE"
    " ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'",
};

// STRLEN is to be replaced by OCTET_LENGTH and both external functions deleted;
// ExpectMetadataSchemaConverted checks exactly these effects.
const char* const kMetadataSubstitutionFile =
    "[SUBSTITUTE]\r\nSTRLEN=OCTET_LENGTH\r\n[DELETE_UDF]\r\nF_ABS=1\r\nSTRLEN=1\r\n";

// Names CNV$ relations, generators and triggers as "work: name", and procedures and triggers whose
// source contains MVN_ as "marker: name".
const char* const kLeftoversQuery =
    "SELECT 'work: ' || TRIM(rdb$relation_name) FROM rdb$relations WHERE rdb$relation_name STARTING 'CNV$'"
    " UNION ALL SELECT 'work: ' || TRIM(rdb$generator_name) FROM rdb$generators"
    " WHERE rdb$generator_name STARTING 'CNV$' UNION ALL SELECT 'work: ' || TRIM(rdb$trigger_name)"
    " FROM rdb$triggers WHERE rdb$trigger_name STARTING 'CNV$' UNION ALL SELECT 'marker: ' ||"
    " TRIM(rdb$procedure_name) FROM rdb$procedures WHERE rdb$procedure_source CONTAINING 'MVN_'"
    " UNION ALL SELECT 'marker: ' || TRIM(rdb$trigger_name) FROM rdb$triggers"
    " WHERE rdb$trigger_source CONTAINING 'MVN_'";

void CreateSchemaDatabase(const std::string& kitDirectory, const std::string& path,
                          const std::vector<std::string>& statements,
                          const std::string& defaultCharacterSet) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    // Page size 8192 and the given default character set, while the connection itself speaks UTF8;
    // statements run one by one, each through ExecuteInOwnTransaction.
    connection.Create(path, EmbeddedOptions("UTF8"), 8192, defaultCharacterSet);
    for (const std::string& sql : statements) kx::fb::ExecuteInOwnTransaction(connection, sql);
}

void RunAsUser(const std::string& kitDirectory, const std::string& path, const std::string& user,
               const std::vector<std::string>& statements, const std::string& role) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    kx::fb::ConnectOptions options = EmbeddedOptions("UTF8");
    // These are the embedded options with the user name and role replaced, so the statements run
    // as that user.
    options.userName = user;
    options.role = role;
    connection.Open(path, options);
    for (const std::string& sql : statements) kx::fb::ExecuteInOwnTransaction(connection, sql);
}

Rows QueryRows(const std::string& kitDirectory, const std::string& path, const std::string& sql) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    kx::fb::Transaction transaction(connection);
    transaction.Start();
    kx::fb::Statement statement(connection, transaction);
    statement.SetSQL(sql);
    Rows rows;
    // Only the first column is read, as text, and sorting makes the result independent of the
    // order in which rows come.
    for (statement.Execute(); !statement.Eof(); statement.Next()) rows.push_back(statement.Field(0).AsText());
    std::sort(rows.begin(), rows.end());
    return rows;
}

Rows MetadataSnapshot(const std::string& kitDirectory, const std::string& path) {
    auto client = LoadFirebirdClient(kitDirectory);
    kx::fb::Connection connection(*client);
    connection.Open(path, EmbeddedOptions("UTF8"));
    return MetadataSnapshot(connection);
}

// `before` is taken by value so the function can edit its own copy.
void ExpectMetadataSchemaConverted(const std::string& kitDirectory, const std::string& path, Rows before) {
    // The trigger that calls the dropped function stays commented; everything else is as it was.
    const std::string rejected = "T TR_UDF: AS\r\nBEGIN\r\n  NEW.BALANCE = F_ABS(NEW.BALANCE);\r\nEND";
    // ASSERT ends the test when the trigger is missing, so the erase below never receives an end
    // iterator.
    ASSERT_NE(std::find(before.begin(), before.end(), rejected), before.end());
    before.erase(std::find(before.begin(), before.end(), rejected));
    Rows after = MetadataSnapshot(kitDirectory, path);
    const auto commented = std::find_if(after.begin(), after.end(),
                                        [](const std::string& row) { return row.starts_with("T TR_UDF: "); });
    ASSERT_NE(commented, after.end());
    // The converted trigger keeps its row, but its body carries the marker, so it is checked here
    // and removed rather than compared.
    EXPECT_NE(commented->find(" /*=== MVN_CONV_COMM "), std::string::npos) << *commented;
    after.erase(commented);
    // STRLEN was substituted in the procedure that called it.
    std::replace(before.begin(), before.end(), std::string("P P_LEN: BEGIN\r\n  N = STRLEN(:S);\r\nEND"),
                 std::string("P P_LEN: BEGIN\r\n  N = OCTET_LENGTH(:S);\r\nEND"));
    // With both edits made, every other row must be unchanged.
    EXPECT_EQ(after, before);
    // No CNV$ work object is left, and TR_UDF is the only source that carries a marker.
    EXPECT_EQ(QueryRows(kitDirectory, path, kLeftoversQuery), Rows{"marker: TR_UDF"});
    // No external function is left: both listed under DELETE_UDF are gone.
    EXPECT_EQ(QueryRows(kitDirectory, path, "SELECT rdb$function_name FROM rdb$functions"), Rows{});
}

}  // namespace kxtest
