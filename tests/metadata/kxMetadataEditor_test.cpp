// The metadata editor on real Firebird 3.0 databases made by each test.
#include "metadata/kxMetadataEditor_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/kxText.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "metadata/kxMetadataText.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMetadataSchema.h"
#include "support/kxTestSupport.h"

namespace {

using Rows = std::vector<std::string>;

// Tables, views on views, computed fields (one in a table whose name needs quotation marks, one after a
// dropped column), procedures and a trigger with comments, external functions and privileges of every grantee
// kind. The sample routines come between the two parts.
const char* const kSchema[] = {
    "CREATE DOMAIN D_MONEY AS NUMERIC(15, 2)",
    "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, FIRST_NAME VARCHAR(20), LAST_NAME VARCHAR(20),"
    " BALANCE D_MONEY, FULL_NAME COMPUTED BY (FIRST_NAME || ' ' || LAST_NAME), NOTES BLOB SUB_TYPE 1,"
    " CREDIT COMPUTED BY (BALANCE * 2))",
    "CREATE TABLE \"orders\" (\"Id\" INTEGER, \"Amount\" NUMERIC(9, 2), \"Total\" COMPUTED BY (\"Amount\" * "
    "2),"
    " QTY INTEGER)",
    "CREATE TABLE \"Заказы\" (\"Цена\" INTEGER, \"Сумма\" COMPUTED BY (\"Цена\" * 2))",
    "CREATE TABLE GAPS (X INTEGER, DROPPED INTEGER, C COMPUTED BY (X + 1), Y INTEGER)",
    "ALTER TABLE GAPS DROP DROPPED",
    "CREATE VIEW V_CUSTOMERS (ID, NAME) AS SELECT ID, FULL_NAME FROM CUSTOMERS",
    "CREATE VIEW V_RICH AS SELECT ID, NAME FROM V_CUSTOMERS WHERE ID > 10",
    "CREATE TABLE STATS (ID INTEGER, N COMPUTED BY ((SELECT COUNT(*) FROM V_RICH)))",
    "CREATE VIEW V_ZZZ AS SELECT ID FROM CUSTOMERS",
    "DECLARE EXTERNAL FUNCTION ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT "
    "'IB_UDF_abs'"
    " MODULE_NAME 'ib_udf'",
};

// After the sample routines.
const char* const kSchemaRest[] = {
    "CREATE PROCEDURE P_LEN (S VARCHAR(100)) RETURNS (N INTEGER) AS\r\n"
    "DECLARE VARIABLE X DOUBLE PRECISION;\r\nBEGIN\r\n  N = STRLEN(:S);\r\n  X = ABS(-1);\r\nEND",
    "CREATE PROCEDURE P_TYPES (A SMALLINT, B BIGINT, C DOUBLE PRECISION, D FLOAT, E DATE, F TIME, G "
    "TIMESTAMP,"
    " H CHAR(3), I VARCHAR(10), J BOOLEAN, K BLOB SUB_TYPE 0 SEGMENT SIZE 16384, L DECIMAL(4, 1)) AS BEGIN "
    "END",
    "CREATE TRIGGER TR_CUSTOMERS FOR CUSTOMERS BEFORE INSERT AS\r\n"
    "BEGIN -- a BEGIN in a line comment\r\n  /* inner */ NEW.ID = COALESCE(NEW.ID, 0);\r\nEND",
    "CREATE TRIGGER CHECK_LIKE FOR CUSTOMERS AFTER INSERT AS BEGIN END",
    "CREATE ROLE R_READERS",
    "GRANT SELECT ON V_CUSTOMERS TO CLERK WITH GRANT OPTION",
    "GRANT SELECT ON V_CUSTOMERS TO ROLE R_READERS",
    "GRANT SELECT ON V_CUSTOMERS TO PROCEDURE P_ADD",
    "GRANT SELECT ON V_CUSTOMERS TO TRIGGER TR_CUSTOMERS",
    "GRANT SELECT ON V_CUSTOMERS TO VIEW V_ZZZ",
    "GRANT UPDATE (ID) ON V_CUSTOMERS TO CLERK",
    "GRANT SELECT ON V_RICH TO PUBLIC",
    "GRANT SELECT ON CUSTOMERS TO CLERK",
    "GRANT REFERENCES (FULL_NAME) ON CUSTOMERS TO CLERK WITH GRANT OPTION",
    "GRANT UPDATE (\"Total\") ON \"orders\" TO \"john\"",
    "GRANT REFERENCES (\"Сумма\") ON \"Заказы\" TO \"Кассир\"",
};

// The work table as the engine makes it.
const char* const kWorkTable[] = {
    "CREATE TABLE CNV$DATA ( cnv$id  INTEGER NOT NULL PRIMARY KEY, cnv$obj_type  CHAR(1) NOT NULL, cnv$name "
    " VARCHAR(60) CHARACTER SET UNICODE_FSS NOT NULL, cnv$relation_name  VARCHAR(60) CHARACTER SET "
    "UNICODE_FSS,"
    " cnv$source  BLOB SUB_TYPE 1 CHARACTER SET UNICODE_FSS, cnv$grant_text  VARCHAR(2048) CHARACTER SET"
    " UNICODE_FSS, cnv$obj_position  INTEGER,   CHECK(cnv$obj_type IN ('V', 'F', 'T', 'G', 'O')) ) ",
    "CREATE GENERATOR CNV$G_ID",
    "CREATE TRIGGER CNV$BI_DATA FOR CNV$DATA   BEFORE INSERT   POSITION 0 AS BEGIN   NEW.cnv$id = "
    "GEN_ID(CNV$G_ID,"
    " 1); END ",
};

// One row per privilege: grantee, user type, privilege letter, grant option, relation, and field
// or '-'. For example, "CLERK 8 S 0 C -" is a SELECT on C with no grant option. SYSDBA's rows,
// system relations and the work table are left out, so the rows show only what the schema granted.
constexpr const char* kGrantsQuery =
    "SELECT TRIM(rdb$user) || ' ' || rdb$user_type || ' ' || TRIM(rdb$privilege) || ' ' || rdb$grant_option "
    "|| ' ' ||"
    " TRIM(rdb$relation_name) || ' ' || COALESCE(TRIM(rdb$field_name), '-') FROM rdb$user_privileges"
    " WHERE rdb$user <> 'SYSDBA' AND rdb$relation_name NOT STARTING 'RDB$' AND rdb$relation_name NOT STARTING"
    " 'MON$' AND rdb$relation_name NOT STARTING 'SEC$' AND rdb$relation_name <> 'CNV$DATA'";
// Left unsorted by callers, because the server's order by relation and field position is exactly
// what a restore must keep.
constexpr const char* kColumnOrderQuery =
    "SELECT TRIM(rdb$relation_name) || '.' || TRIM(rdb$field_name) FROM rdb$relation_fields"
    " WHERE rdb$system_flag = 0 AND rdb$relation_name <> 'CNV$DATA' ORDER BY rdb$relation_name, "
    "rdb$field_position";
// View sources plus the computed sources of table fields. The rdb$view_context IS NULL test keeps
// view columns out, so after every object is parked the query returns no rows.
constexpr const char* kSourcesQuery =
    "SELECT TRIM(rdb$relation_name) || ': ' || TRIM(rdb$view_source) FROM rdb$relations"
    " WHERE rdb$view_source IS NOT NULL UNION ALL SELECT TRIM(rf.rdb$relation_name) || '.' ||"
    " TRIM(rf.rdb$field_name) || ': ' || f.rdb$computed_source FROM rdb$relation_fields rf JOIN rdb$fields f"
    " ON f.rdb$field_name = rf.rdb$field_source WHERE f.rdb$computed_source IS NOT NULL AND "
    "rf.rdb$view_context"
    " IS NULL AND rf.rdb$system_flag = 0";

// Each test gets a fresh database in its own temporary directory, with the work table already
// made; only the client library is shared across the suite.
class MetadataEditorTest : public testing::Test {
protected:
    // The client is loaded once per suite and held as a raw pointer, which TearDownTestSuite
    // deletes.
    static void SetUpTestSuite() { client_ = kxtest::LoadFirebirdClient().release(); }
    static void TearDownTestSuite() {
        delete client_;
        client_ = nullptr;
    }

    // The database is created again for every test, so one test's schema or parked rows never
    // reach another.
    void SetUp() override {
        database_ = std::make_unique<kx::fb::Connection>(*client_);
        // WIN1251 here is the character set that the expected texts show for character parameters
        // declared without one, such as "H CHAR(3) CHARACTER SET WIN1251".
        database_->Create(dir_.File("meta.fdb"), kxtest::EmbeddedOptions("UTF8"), 8192, "WIN1251");
        // Read-committed, nowait and read-only; it is not started here, because Editor() starts it
        // on first use.
        read_ = std::make_unique<kx::fb::Transaction>(
            *database_, std::vector<std::string>{"read_committed", "rec_version", "nowait", "read"});
        // Every test database holds CNV$DATA, its generator and its ID trigger before the test
        // body runs; tests read and insert into it directly.
        for (const char* statement : kWorkTable) Run(statement);
    }

    // The editor is released first and the connection last, since the editor was given raw
    // pointers to both the transaction and the connection.
    void TearDown() override {
        editor_.reset();
        read_.reset();
        database_.reset();
    }

    // Each statement in a transaction of its own; the text goes to the server as it is.
    void Run(const std::string& sql) { kx::fb::ExecuteInOwnTransaction(*database_, sql); }

    // kSchemaRest grants to procedure P_ADD, which only the sample routines create, so the three
    // parts must run in this order.
    void MakeSchema() {
        for (const char* statement : kSchema) Run(statement);
        for (const std::string& statement : kxtest::SampleRoutines()) Run(statement);
        for (const char* statement : kSchemaRest) Run(statement);
    }

    // The first column of every row, sorted unless the query orders them.
    Rows Query(const std::string& sql, bool sort = false) {
        // A new transaction per call, apart from read_, which belongs to the editor.
        kx::fb::Transaction transaction(*database_);
        transaction.Start();
        kx::fb::Statement statement(*database_, transaction);
        statement.SetSQL(sql);
        Rows rows;
        for (statement.Execute(); !statement.Eof(); statement.Next())
            rows.push_back(statement.Field(0).AsText());
        // Sorting is for queries whose row order the server does not fix, so that comparisons do
        // not depend on storage order.
        if (sort) std::sort(rows.begin(), rows.end());
        return rows;
    }

    // The name is compared with the stored one, so it must be given in upper case; at(0) throws
    // std::out_of_range when no row matches.
    std::string ProcedureSource(const std::string& name) {
        return kx::Trim(
            Query("SELECT rdb$procedure_source FROM rdb$procedures WHERE rdb$procedure_name = '" + name + "'")
                .at(0));
    }

    // The source as stored, trimmed; as with ProcedureSource, a missing trigger throws from at(0).
    std::string TriggerSource(const std::string& name) {
        return kx::Trim(
            Query("SELECT rdb$trigger_source FROM rdb$triggers WHERE rdb$trigger_name = '" + name + "'")
                .at(0));
    }

    // The editor is built once per test; kind counts only on that first call, and later calls
    // return the same editor whatever kind they pass.
    TkxMetadataEditor& Editor(TkxServerKind kind = skFirebird30) {
        if (!editor_) {
            // The read transaction starts here at the latest, and the editor is built on the
            // already started transaction.
            if (!read_->InTransaction()) read_->Start();
            editor_ = std::make_unique<TkxMetadataEditor>(database_.get(), read_.get(), kind);
        }
        return *editor_;
    }

    // Parks and drops every view and computed field in the order of the list, then re-creates them from the
    // work table as the pass after the restore does.
    void ParkAndRecreateAll() {
        // The editor returns the keys dependents first, so dropping in list order never drops an
        // object that another remaining object still uses.
        TkxMetadataEditor& editor = Editor();
        kx::StringList keys;
        editor.GetViewAndComputedFieldList(keys);
        for (const std::string& key : keys) {
            const kx::ObjectRef object = kx::SplitObjectKey(key);
            // A key without a field part names a view; "RELATION.FIELD" names a computed field.
            if (object.Field.empty()) {
                editor.BackupView(object.Relation);
                editor.DropView(object.Relation);
            } else {
                editor.BackupComputedField(object.Relation, object.Field);
                editor.DropComputedField(object.Relation, object.Field);
            }
        }
        // After every drop, no view source and no computed-field source is left in the database.
        EXPECT_EQ(Query(kSourcesQuery), Rows{});
        kx::StringList parked;
        editor.GetBackupObjectList(parked);
        // The parked list comes back in the reverse order of parking, so base objects are
        // re-created before the objects that depend on them.
        EXPECT_EQ(parked, kx::StringList(keys.rbegin(), keys.rend()));
        for (const std::string& key : parked) {
            const kx::ObjectRef object = kx::SplitObjectKey(key);
            if (object.Field.empty()) {
                editor.SetViewText(editor.GetBackupViewText(object.Relation));
                // RestoreGrants takes the object's name first; for a view the relation argument is
                // empty.
                editor.RestoreGrants(object.Relation, "");
            } else {
                editor.SetComputedFieldText(editor.GetBackupComputedFieldText(object.Relation, object.Field));
                // For a field the field name comes first and the relation second, the reverse of
                // the other field methods.
                editor.RestoreGrants(object.Field, object.Relation);
                // Re-adding a field puts it last, so its recorded position is set afterwards to
                // restore the original column order.
                editor.RestoreFieldPosition(object.Relation, object.Field);
            }
        }
    }

    static kx::fb::Client* client_;
    kxtest::TempDir dir_;
    std::unique_ptr<kx::fb::Connection> database_;
    std::unique_ptr<kx::fb::Transaction> read_;
    std::unique_ptr<TkxMetadataEditor> editor_;
};

// Starts empty; SetUpTestSuite fills it before any test runs.
kx::fb::Client* MetadataEditorTest::client_ = nullptr;

// Turns the outcome of a call into a string that EXPECT_EQ can compare. A kx::fb::ServerError gets
// the "server error: " prefix, any other std::exception gives its what() text, and a call that
// returns normally gives "no error".
template <typename Operation>
std::string ErrorOf(Operation&& operation) {
    try {
        operation();
    } catch (const kx::fb::ServerError& e) {
        return std::string("server error: ") + e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// A null connection, a null transaction and a closed connection all produce the same message from
// the constructor.
TEST_F(MetadataEditorTest, NeedsAnOpenDatabase) {
    const std::string message = "Object TkxMetadataEditor needs database";
    EXPECT_EQ(ErrorOf([&] { TkxMetadataEditor editor(nullptr, read_.get(), skFirebird30); }), message);
    EXPECT_EQ(ErrorOf([&] { TkxMetadataEditor editor(database_.get(), nullptr, skFirebird30); }), message);
    // The connection opened by SetUp is closed, so only the connection's state differs from a
    // working call.
    database_->Close();
    EXPECT_EQ(ErrorOf([&] { TkxMetadataEditor editor(database_.get(), read_.get(), skFirebird30); }),
              message);
}

TEST_F(MetadataEditorTest, ListsProceduresAndUserTriggers) {
    MakeSchema();
    // The list starts with "KEPT" to show that GetProcedureList appends to it rather than clearing
    // it; only the appended part is sorted.
    kx::StringList procedures{"KEPT"};
    Editor().GetProcedureList(procedures);
    std::sort(procedures.begin() + 1, procedures.end());
    EXPECT_EQ(procedures, (kx::StringList{"KEPT", "P_ADD", "P_LEN", "P_LIST", "P_NOTHING", "P_TYPES"}));
    kx::StringList triggers;
    Editor().GetTriggerList(triggers);
    EXPECT_EQ(triggers,
              kx::StringList{"TR_CUSTOMERS"});  // not CHECK_LIKE, not the work table's, no system trigger
}

TEST_F(MetadataEditorTest, ProcedureTextsDeclareTheParameters) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // The procedure header is always followed by " \r\n AS\r\n" and the body as stored, even when
    // there are no parameters.
    EXPECT_EQ(editor.GetProcedureText("P_NOTHING"), "ALTER PROCEDURE P_NOTHING \r\n AS\r\nBEGIN EXIT; END");
    // A lower-case name still finds P_ADD here, whereas GetProcedureParamText below needs the
    // stored name.
    EXPECT_EQ(editor.GetProcedureText("p_add"),
              "ALTER PROCEDURE P_ADD (\r\n    A INTEGER,\r\n    B NUMERIC(15, 2))\r\nRETURNS ( \r\n"
              "    C NUMERIC(15, 2))\r\n AS\r\nBEGIN\r\n  C = :A + :B; /* adds */\r\nEND");
    // P_LIST has only outputs, so the text begins with a bare CR LF before RETURNS.
    EXPECT_EQ(
        editor.GetProcedureParamText("P_LIST"),
        "\r\nRETURNS ( \r\n    ID INTEGER,\r\n    NOTE BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET WIN1251)\r\n");
    // Each type comes back in its declared form; only character types gain the explicit database
    // character set, and the BLOB SUB_TYPE 0 parameter keeps its segment size.
    EXPECT_EQ(editor.GetProcedureParamText("P_TYPES"),
              "(\r\n    A SMALLINT,\r\n    B BIGINT,\r\n    C DOUBLE PRECISION,\r\n    D FLOAT,\r\n"
              "    E DATE,\r\n    F TIME,\r\n    G TIMESTAMP,\r\n    H CHAR(3) CHARACTER SET WIN1251,\r\n"
              "    I VARCHAR(10) CHARACTER SET WIN1251,\r\n"
              "    J BOOLEAN,\r\n    K BLOB SUB_TYPE 0 SEGMENT SIZE 16384,\r\n    L DECIMAL(4, 1))\r\n");
    // Parameters are looked up by the name as stored.
    EXPECT_EQ(editor.GetProcedureParamText("p_add"), "\r\n");
}

// Domains, TYPE OF, TYPE OF COLUMN, defaults, NOT NULL and COLLATE must all survive a comment and
// uncomment pass written through the server.
TEST_F(MetadataEditorTest, AProcedureWrittenBackDeclaresEveryParameterAsBefore) {
    // Whatever a header can say of a parameter; names that Firebird 3.0 reserves among them.
    for (const char* statement : {
             "CREATE DOMAIN D_POSITIVE AS INTEGER NOT NULL CHECK (VALUE > 0)",
             "CREATE TABLE ACCOUNTS (CODE VARCHAR(12) CHARACTER SET UTF8)",
             "CREATE PROCEDURE P_HEADER (D D_POSITIVE, T TYPE OF D_POSITIVE, C TYPE OF COLUMN ACCOUNTS.CODE,"
             " \"VALUE\" DATE, \"CORR\" INTEGER = 1, F FLOAT DEFAULT 2.5, N NUMERIC(15, 2) NOT NULL = 0,"
             " S VARCHAR(20) CHARACTER SET WIN1251 COLLATE PXW_CYRL = 'нет')"
             " RETURNS (R VARCHAR(5) CHARACTER SET UTF8, B BLOB SUB_TYPE 1 CHARACTER SET UTF8)"
             " AS BEGIN R = 'ok'; SUSPEND; END",
         }) {
        Run(statement);
    }
    // One row per parameter with every catalogue property that the header sets. Domains named
    // RDB$... print as "implicit", because the server generates their names and they may change on
    // rewrite. Rows are ordered by parameter type, then number, so comparisons need no sorting.
    const std::string parameters =
        "SELECT TRIM(p.rdb$parameter_name) || ' ' || p.rdb$parameter_type || ' ' || CASE WHEN p.rdb$field_source"
        " STARTING 'RDB$' THEN 'implicit' ELSE TRIM(p.rdb$field_source) END || ' ' || COALESCE(p.rdb$null_flag, 0) || ' ' || COALESCE(p.rdb$default_source,"
        " '-') || ' ' || COALESCE(p.rdb$parameter_mechanism, 0) || ' ' || COALESCE(TRIM(p.rdb$relation_name), '-')"
        " || ' ' || COALESCE(p.rdb$collation_id, -1) || ' ' || f.rdb$field_type || ' ' || COALESCE(f.rdb$field_scale,"
        " 0) || ' ' || COALESCE(f.rdb$character_set_id, -1) || ' ' || COALESCE(f.rdb$character_length, 0)"
        " FROM rdb$procedure_parameters p JOIN rdb$fields f ON f.rdb$field_name = p.rdb$field_source"
        " WHERE p.rdb$procedure_name = 'P_HEADER' ORDER BY p.rdb$parameter_type, p.rdb$parameter_number";
    const Rows before = Query(parameters);

    // Commented before the backup and given its body back after the restore, as the pass does.
    TkxMetadataEditor& editor = Editor();
    std::string text = editor.GetProcedureText("P_HEADER");
    // Commented, written, read back from the server, uncommented and written again, so each step
    // works on the server's own text.
    ASSERT_TRUE(CommentText(text, true));
    editor.SetProcedureText(text);
    text = editor.GetProcedureText("P_HEADER");
    ASSERT_TRUE(UncommentText(text));
    editor.SetProcedureText(text);

    EXPECT_EQ(Query(parameters), before);
    // Only four arguments are passed, so the defaults of the other four parameters must still be
    // in place for the call to succeed.
    EXPECT_EQ(Query("SELECT R FROM P_HEADER(1, 1, 'A-1', CURRENT_DATE)"), Rows{"ok"});
}

TEST_F(MetadataEditorTest, TriggerViewAndComputedFieldTexts) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // The trigger's source is kept unchanged behind "ALTER TRIGGER name\r\nAS\r\n", comments
    // included; the lower-case name is still found.
    EXPECT_EQ(editor.GetTriggerText("tr_customers"),
              "ALTER TRIGGER TR_CUSTOMERS\r\nAS\r\nBEGIN -- a BEGIN in a line comment\r\n"
              "  /* inner */ NEW.ID = COALESCE(NEW.ID, 0);\r\nEND");
    // Views come back as CREATE OR ALTER with one column per line.
    EXPECT_EQ(
        editor.GetViewText("v_customers"),
        "CREATE OR ALTER VIEW V_CUSTOMERS(\r\n  ID,\r\n  NAME)\r\nAS\r\nSELECT ID, FULL_NAME FROM CUSTOMERS");
    // V_RICH was declared without a column list, yet it still gets one built from its fields.
    EXPECT_EQ(editor.GetViewParamText("V_RICH"), "(\r\n  ID,\r\n  NAME)");
    // The type is the one the server derived for the expression: VARCHAR(41) is 20 + 1 + 20
    // characters for the two names joined by a blank.
    EXPECT_EQ(
        editor.GetComputedFieldText("customers", "full_name"),
        "ALTER TABLE CUSTOMERS ADD FULL_NAME VARCHAR(41) CHARACTER SET WIN1251 COMPUTED BY (FIRST_NAME || ' ' || "
        "LAST_NAME)");
    // Mixed-case names are given as stored and come back in quotation marks.
    EXPECT_EQ(editor.GetComputedFieldText("orders", "Total"),
              "ALTER TABLE \"orders\" ADD \"Total\" NUMERIC(18, 2) COMPUTED BY (\"Amount\" * 2)");
}

TEST_F(MetadataEditorTest, MissingObjectsFailWithTheEditorsOwnMessage) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // Each message is the method name, CR LF, two spaces and a description of what is missing.
    const struct {
        std::function<void()> operation;
        const char* message;
    } cases[] = {
        {[&] { editor.GetProcedureText("NONE"); },
         "TkxMetadataEditor.GetProcedureText\r\n  Stored procedure \"NONE\" not found"},
        {[&] { editor.GetTriggerText("NONE"); },
         "TkxMetadataEditor.GetTriggerText\r\n  Trigger \"NONE\" not found"},
        {[&] { editor.GetComputedFieldText("CUSTOMERS", "ID"); },
         "TkxMetadataEditor.GetComputedFieldText\r\n  Computed field \"CUSTOMERS.ID\" not found"},
        {[&] { editor.GetViewText("CUSTOMERS"); },
         "TkxMetadataEditor.GetViewText\r\n  View \"CUSTOMERS\" not found"},
        {[&] { editor.GetViewParamText("NONE"); },
         "TkxMetadataEditor.GetViewParamText\r\n  View \"NONE\" not found"},
        {[&] { editor.GetBackupViewText("V_RICH"); },
         "TkxMetadataEditor.GetBackupViewText\r\n  View \"V_RICH\" not found"},
        {[&] { editor.GetBackupComputedFieldText("GAPS", "C"); },
         "TkxMetadataEditor.GetBackupComputedFieldText\r\n  Computed field \"GAPS.C\" not found"},
        {[&] { editor.BackupComputedField("GAPS", "X"); },
         "TkxMetadataEditor.GetComputedFieldText\r\n  Computed field \"GAPS.X\" not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorOf(c.operation), c.message);
    }
    // A failed call must not insert anything into the work table.
    kx::StringList parked;
    editor.GetBackupObjectList(parked);
    EXPECT_EQ(parked, kx::StringList{});  // the failed parking left no row
}

TEST_F(MetadataEditorTest, BodiesCommentAndUncommentThroughTheServer) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // Each stored procedure and the one user trigger are commented and then uncommented through
    // the server.
    for (const std::string name : {"P_NOTHING", "P_ADD", "P_LIST", "P_LEN", "P_TYPES", "TR_CUSTOMERS"}) {
        SCOPED_TRACE(name);
        // Every procedure name in the list starts with P and the trigger's does not.
        const bool procedure = name.front() == 'P';
        const std::string source = procedure ? ProcedureSource(name) : TriggerSource(name);
        std::string text = procedure ? editor.GetProcedureText(name) : editor.GetTriggerText(name);
        ASSERT_TRUE(CommentText(text, procedure));
        procedure ? editor.SetProcedureText(text) : editor.SetTriggerText(text);
        const std::string commented = procedure ? ProcedureSource(name) : TriggerSource(name);
        EXPECT_NE(commented.find(" /*=== MVN_CONV_COMM "), std::string::npos);
        EXPECT_EQ(commented.find("/* inner */"), std::string::npos);
        // The SUSPEND placeholder is added only when commenting procedures.
        EXPECT_EQ(commented.find("SUSPEND;/*=== MVN_SUSPEND_TEMP") != std::string::npos, procedure);

        text = procedure ? editor.GetProcedureText(name) : editor.GetTriggerText(name);
        // The body is already marked, so a second commenting pass must refuse.
        EXPECT_FALSE(CommentText(text, procedure));
        ASSERT_TRUE(UncommentText(text));
        procedure ? editor.SetProcedureText(text) : editor.SetTriggerText(text);
        // After the round trip, the stored source must match the original byte for byte.
        EXPECT_EQ(procedure ? ProcedureSource(name) : TriggerSource(name), source);
    }
}

TEST_F(MetadataEditorTest, SubstitutesAndDropsExternalFunctions) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // Entries have the form "OLD=NEW"; NOT_USED occurs in no text.
    editor.SubstitutionList = {"STRLEN=OCTET_LENGTH", "NOT_USED=X"};
    std::string text = editor.GetProcedureText("P_LEN");
    // Only the whole-word STRLEN call changes; the ABS call in the same body stays.
    ASSERT_TRUE(editor.ReplaceSubstituteUDFFunction(text));
    editor.SetProcedureText(text);
    EXPECT_EQ(
        ProcedureSource("P_LEN"),
        "DECLARE VARIABLE X DOUBLE PRECISION;\r\nBEGIN\r\n  N = OCTET_LENGTH(:S);\r\n  X = ABS(-1);\r\nEND");
    text = editor.GetTriggerText("TR_CUSTOMERS");
    // No listed name occurs in the trigger, so the call returns false.
    EXPECT_FALSE(editor.ReplaceSubstituteUDFFunction(text));

    // Each function goes on its own: ABS, still called by P_LEN, stays; STRLEN goes.
    editor.DeleteUDFList = {"strlen=1", "MISSING=1", "abs=1", "ABS=1"};
    EXPECT_EQ(editor.GetFunctionsToDelete(), (Rows{"STRLEN", "ABS"}));
    // The server refuses to drop ABS while P_LEN's body still calls it.
    EXPECT_EQ(ErrorOf([&] { editor.DeleteUDFFunction("ABS", {}); }).rfind("server error: ", 0), 0u);
    editor.DeleteUDFFunction("STRLEN", {});
    EXPECT_FALSE(editor.UDFFunctionExists("STRLEN"));
    EXPECT_TRUE(editor.UDFFunctionExists("ABS"));

    text = editor.GetProcedureText("P_LEN");
    // Commenting P_LEN's body removes its call to ABS, so the drop then succeeds.
    ASSERT_TRUE(CommentText(text, true));
    editor.SetProcedureText(text);
    editor.DeleteUDFFunction("ABS", {});
    // Neither function exists any longer, so nothing is left to delete.
    EXPECT_EQ(editor.GetFunctionsToDelete(), Rows{});
}

TEST_F(MetadataEditorTest, GrantTextsHoldEveryPrivilegeButSysdbas) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // The view's text holds one line per grant: privilege letter, grantee, '=', user type, then
    // "/WGO/" for grant option or "/COL/field" for a column privilege.
    std::string viewGrants = editor.GetGrantText("v_customers", "");
    Rows lines;
    // The text is split on CR LF, and each line, the last one included, must end with it.
    for (std::size_t start = 0; start < viewGrants.size();) {
        const std::size_t end = viewGrants.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        lines.push_back(viewGrants.substr(start, end - start));
        start = end + 2;
    }
    std::sort(lines.begin(), lines.end());
    // SYSDBA's grants are absent, while grants to a user, a procedure, a role, a trigger and a
    // view are all present.
    EXPECT_EQ(lines, (Rows{"SCLERK=8/WGO/", "SP_ADD=5", "SR_READERS=13", "STR_CUSTOMERS=2", "SV_ZZZ=1",
                           "UCLERK=8/COL/ID"}));
    // For a field, only the column grants on that field appear.
    EXPECT_EQ(editor.GetGrantText("CUSTOMERS", "FULL_NAME"), "RCLERK=8/WGO/\r\n");
    EXPECT_EQ(editor.GetGrantText("orders", "Total"), "Ujohn=8\r\n");
    // An object without grants gives an empty string, not a bare CR LF.
    EXPECT_EQ(editor.GetGrantText("GAPS", ""), "");
}

// STATS.N depends on V_RICH, V_RICH on V_CUSTOMERS, and V_CUSTOMERS on CUSTOMERS.FULL_NAME, so
// they appear in that order. Tables with no computed field such as CUSTOMERS never appear as
// views.
TEST_F(MetadataEditorTest, DependentsComeFirstAndTablesAreNoViews) {
    MakeSchema();
    kx::StringList keys;
    Editor().GetViewAndComputedFieldList(keys);
    EXPECT_EQ(keys,
              (kx::StringList{"CUSTOMERS.CREDIT", "STATS.N", "V_RICH", "V_CUSTOMERS", "CUSTOMERS.FULL_NAME",
                              "GAPS.C", "V_ZZZ", "orders.Total", "Заказы.Сумма"}));
}

TEST_F(MetadataEditorTest, ParkedObjectsComeBackWithSourcesGrantsAndPlaces) {
    MakeSchema();
    // Sources and grants are sorted for comparison; columns keep the server's order so that their
    // position is checked too.
    const Rows sources = Query(kSourcesQuery, true);
    const Rows grants = Query(kGrantsQuery, true);
    const Rows columns = Query(kColumnOrderQuery);
    ParkAndRecreateAll();
    EXPECT_EQ(Query(kSourcesQuery, true), sources);
    EXPECT_EQ(Query(kGrantsQuery, true), grants);
    EXPECT_EQ(Query(kColumnOrderQuery), columns);
}

TEST_F(MetadataEditorTest, ParkingRecordsTheFieldsPlaceAmongTheFieldsThereAre) {
    MakeSchema();
    TkxMetadataEditor& editor = Editor();
    // Positions count only the fields that exist. For CUSTOMERS, CREDIT comes after ID,
    // FIRST_NAME, LAST_NAME, BALANCE, FULL_NAME and NOTES, giving 6.
    EXPECT_EQ(editor.GetFieldPosition("GAPS", "C"), 1);  // stored as 2: the dropped column left a gap
    EXPECT_EQ(editor.GetFieldPosition("customers", "credit"), 6);
    // A field that does not exist gives -1.
    EXPECT_EQ(editor.GetFieldPosition("CUSTOMERS", "NONE"), -1);
    // Parking writes one row: type F, field name, relation, position among existing fields, and
    // the re-create text with its derived type.
    editor.BackupComputedField("GAPS", "C");
    EXPECT_EQ(
        Query("SELECT cnv$obj_type || cnv$name || '/' || cnv$relation_name || '/' || cnv$obj_position ||"
              " '/' || cnv$source FROM CNV$DATA"),
        Rows{"FC/GAPS/1/ALTER TABLE GAPS ADD C BIGINT COMPUTED BY (X + 1)"});
}

TEST_F(MetadataEditorTest, OlderKitsSetThePositionInTheSystemTable) {
    MakeSchema();
    // The editor built here is kept, so the later Editor() call returns this same 2.5-kind editor.
    Editor(skFirebird25).BackupComputedField("GAPS", "C");
    // The 3.0 server behind this kit refuses the update that older servers take.
    const std::string error = ErrorOf([&] { Editor().RestoreFieldPosition("GAPS", "C"); });
    // The refusal's message names the system table that the older kind writes to.
    EXPECT_NE(error.find("RDB$RELATION_FIELDS"), std::string::npos) << error;
}

TEST_F(MetadataEditorTest, AViewAndAComputedFieldOfTheSameNameKeepTheirOwnGrants) {
    Run("CREATE TABLE T (A INTEGER, C COMPUTED BY (A))");
    Run("CREATE VIEW C AS SELECT A FROM T");
    Run("GRANT REFERENCES (C) ON T TO CLERK");
    Run("GRANT SELECT ON C TO CLERK");
    TkxMetadataEditor& editor = Editor();
    // The view C and the field T.C share a name; both are parked before either is dropped.
    editor.BackupComputedField("T", "C");
    editor.BackupView("C");
    editor.DropView("C");
    editor.DropComputedField("T", "C");
    editor.SetComputedFieldText(editor.GetBackupComputedFieldText("T", "C"));
    editor.SetViewText(editor.GetBackupViewText("C"));
    // The empty relation picks the view's grants and "T" picks the field's; each object must end
    // up with only its own grant.
    editor.RestoreGrants("C", "");
    editor.RestoreGrants("C", "T");
    EXPECT_EQ(Query(kGrantsQuery, true), (Rows{"CLERK 8 R 0 T C", "CLERK 8 S 0 C -"}));
}

TEST_F(MetadataEditorTest, AFailedGrantTakesBackEveryGrantOfTheObject) {
    Run("CREATE TABLE T (A INTEGER)");
    Run("CREATE VIEW V AS SELECT A FROM T");
    // A parked row whose second grant names a procedure that does not exist, so restoring it fails
    // partway through.
    Run("INSERT INTO CNV$DATA (cnv$obj_type, cnv$name, cnv$grant_text) VALUES ('V', 'V',"
        " 'SCLERK=8' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'SNO_SUCH_PROCEDURE=5' || ASCII_CHAR(13) ||"
        " ASCII_CHAR(10))");
    EXPECT_EQ(ErrorOf([&] { Editor().RestoreGrants("V", ""); }).rfind("server error: ", 0), 0u);
    // The first grant, to CLERK, must not remain after the second one fails.
    EXPECT_EQ(Query(kGrantsQuery, true), Rows{});
}

}  // namespace
