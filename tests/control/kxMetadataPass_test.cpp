// The metadata repair pass on real Firebird 3.0 databases: both passes around a real backup and restore, the
// console line of a rejected object, the dialog's choices, a dependency circle and a missing substitution
// file.
#include "control/kxMetadataPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/kxFbConnection.h"
#include "engine/kxFbStatement.h"
#include "engine/kxFbTransaction.h"
#include "engine/kxText.h"
#include "support/kxFirebirdKit.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"
#include "ui/kxMorvaneLocalization_unit.h"

namespace {

using Rows = std::vector<std::string>;

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

// Procedures (with and without parameters, selectable and executable, BLOB and NUMERIC parameters), triggers
// with comments, views on views with column lists, computed fields (one in a table whose name needs quotation
// marks), grants of every grantee kind, and a trigger that calls an external function the deletion list
// drops.
const char* const kSchema[] = {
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
    "DECLARE EXTERNAL FUNCTION STRLEN CSTRING(32767) RETURNS INTEGER BY VALUE ENTRY_POINT 'IB_UDF_strlen'"
    " MODULE_NAME 'ib_udf'",
    "CREATE PROCEDURE P_NOTHING AS BEGIN EXIT; END",
    "CREATE PROCEDURE P_ADD (A INTEGER, B NUMERIC(15, 2)) RETURNS (C NUMERIC(15, 2)) AS\r\n"
    "BEGIN\r\n  C = :A + :B; /* adds */\r\nEND",
    "CREATE PROCEDURE P_LIST RETURNS (ID INTEGER, NOTE BLOB SUB_TYPE 1 SEGMENT SIZE 80) AS\r\n"
    "BEGIN\r\n  FOR SELECT ID, NOTES FROM CUSTOMERS INTO :ID, :NOTE DO SUSPEND;\r\nEND",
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
};

// What a conversion must bring back, each as sorted lines: sources, privileges, and the column order.
const char* const kSnapshotQueries[] = {
    "SELECT 'P ' || TRIM(rdb$procedure_name) || ': ' || TRIM(rdb$procedure_source) FROM rdb$procedures",
    "SELECT 'T ' || TRIM(rdb$trigger_name) || ': ' || TRIM(rdb$trigger_source) FROM rdb$triggers"
    " WHERE rdb$trigger_source IS NOT NULL AND rdb$trigger_name NOT STARTING 'CHECK'",
    "SELECT 'V ' || TRIM(rdb$relation_name) || ': ' || TRIM(rdb$view_source) FROM rdb$relations"
    " WHERE rdb$view_source IS NOT NULL",
    "SELECT 'F ' || TRIM(rf.rdb$relation_name) || '.' || TRIM(rf.rdb$field_name) || ': ' || "
    "f.rdb$computed_source"
    " FROM rdb$relation_fields rf JOIN rdb$fields f ON f.rdb$field_name = rf.rdb$field_source"
    " WHERE f.rdb$computed_source IS NOT NULL AND rf.rdb$view_context IS NULL AND rf.rdb$system_flag = 0",
    "SELECT 'G ' || TRIM(rdb$user) || ' ' || rdb$user_type || ' ' || TRIM(rdb$privilege) || ' ' ||"
    " rdb$grant_option || ' ' || TRIM(rdb$relation_name) || ' ' || COALESCE(TRIM(rdb$field_name), '-')"
    " FROM rdb$user_privileges WHERE rdb$user <> 'SYSDBA' AND rdb$relation_name NOT STARTING 'RDB$'"
    " AND rdb$relation_name NOT STARTING 'MON$' AND rdb$relation_name NOT STARTING 'SEC$'",
    "SELECT 'C ' || TRIM(rdb$relation_name) || ': ' || LIST(TRIM(rdb$field_name), ',') FROM"
    " (SELECT rdb$relation_name, rdb$field_name FROM rdb$relation_fields WHERE rdb$system_flag = 0"
    " ORDER BY rdb$relation_name, rdb$field_position) GROUP BY rdb$relation_name",
};

constexpr const char* kLeftoversQuery =
    "SELECT 'work: ' || TRIM(rdb$relation_name) FROM rdb$relations WHERE rdb$relation_name STARTING 'CNV$'"
    " UNION ALL SELECT 'work: ' || TRIM(rdb$generator_name) FROM rdb$generators"
    " WHERE rdb$generator_name STARTING 'CNV$' UNION ALL SELECT 'work: ' || TRIM(rdb$trigger_name)"
    " FROM rdb$triggers WHERE rdb$trigger_name STARTING 'CNV$' UNION ALL SELECT 'marker: ' ||"
    " TRIM(rdb$procedure_name) FROM rdb$procedures WHERE rdb$procedure_source CONTAINING 'MVN_'"
    " UNION ALL SELECT 'marker: ' || TRIM(rdb$trigger_name) FROM rdb$triggers"
    " WHERE rdb$trigger_source CONTAINING 'MVN_'";

// Remembers what the dialog was asked and answers with the scripted choices in turn.
class FakeObjectDialog : public IkxFailedObjectEditor {
public:
    struct Answer {
        int result;
        std::string text;
    };
    explicit FakeObjectDialog(std::vector<Answer> answers) : answers_(std::move(answers)) {}

    int EditFailedObject(const TkxFailedObject& object, std::string& editedText) override {
        asked.push_back(object);
        const Answer answer = answers_.at(asked.size() - 1);
        editedText = answer.text;
        return answer.result;
    }

    std::vector<TkxFailedObject> asked;

private:
    std::vector<Answer> answers_;
};

class MetadataPassTest : public testing::Test {
protected:
    void SetUp() override {
        t_.engine.UnloadIBServer();
        t_.engine.ServerKind = skFirebird30;
        t_.engine.ConnectionInformation.CharacterSet = "WIN1251";
        t_.engine.SetDatabaseName(database_);
        t_.engine.OnStepMessage = [this](const std::string& text, std::int32_t total, std::int32_t position) {
            steps_.push_back(text);
            counts_.push_back(std::to_string(position) + "/" + std::to_string(total));
        };
        WriteSubstitutionFile(
            "[SUBSTITUTE]\r\nSTRLEN=OCTET_LENGTH\r\n[DELETE_UDF]\r\nF_ABS=1\r\nSTRLEN=1\r\n");
    }

    void WriteSubstitutionFile(const std::string& content) {
        std::filesystem::create_directories(t_.directory.File("DefData"));
        kxtest::WriteFile(t_.directory.File("DefData/substitute.ini"), content);
    }

    // Runs the statements with a client of its own while the engine has no kit loaded.
    void RunStatements(const std::vector<std::string>& statements, bool create) {
        auto client = kxtest::LoadFirebirdClient(t_.directory.KitDirectory(skFirebird30));
        kx::fb::Connection connection(*client);
        if (create) {
            connection.Create(database_, kxtest::EmbeddedOptions("UTF8"), 8192, "WIN1251");
        } else {
            connection.Open(database_, kxtest::EmbeddedOptions("UTF8"));
        }
        for (const std::string& sql : statements) kx::fb::ExecuteInOwnTransaction(connection, sql);
    }

    void CreateDatabase(const std::vector<std::string>& statements) { RunStatements(statements, true); }

    Rows Query(const char* sql) {
        auto client = kxtest::LoadFirebirdClient(t_.directory.KitDirectory(skFirebird30));
        kx::fb::Connection connection(*client);
        connection.Open(database_, kxtest::EmbeddedOptions("UTF8"));
        kx::fb::Transaction transaction(connection);
        transaction.Start();
        kx::fb::Statement statement(connection, transaction);
        statement.SetSQL(sql);
        Rows rows;
        for (statement.Execute(); !statement.Eof(); statement.Next())
            rows.push_back(statement.Field(0).AsText());
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    Rows Snapshot() {
        Rows rows;
        for (const char* sql : kSnapshotQueries) {
            const Rows part = Query(sql);
            rows.insert(rows.end(), part.begin(), part.end());
        }
        return rows;
    }

    void WithEngineConnection(void (TkxMorvane::*operation)()) {
        t_.engine.Connect();
        (t_.engine.*operation)();
        t_.engine.Disconnect();
    }

    void RunPass(bool afterRestore, IkxFailedObjectEditor* view = nullptr) {
        TkxMetadataPass pass(t_.engine, afterRestore);
        pass.View = view;
        pass.RunMetadataPass();
        EXPECT_FALSE(t_.engine.IsConnected());
    }

    // The steps of a conversion that concern the metadata, with a real backup and restore between the passes.
    void Convert() {
        WithEngineConnection(&TkxMorvane::CreateWorkTable);
        RunPass(false);
        const std::string backup = t_.directory.File("work.fbk");
        t_.engine.BackupWithService(database_, backup);
        t_.engine.Restore(backup, database_);
        RunPass(true);
        WithEngineConnection(&TkxMorvane::DropWorkTable);
    }

    bool StepLogged(const std::string& text) const {
        return std::find(steps_.begin(), steps_.end(), text) != steps_.end();
    }

    // The start lines of the steps in order, without their time.
    Rows StartLines() const {
        Rows lines;
        for (const std::string& step : steps_) {
            const std::size_t colon = step.find(": ");
            if (colon == 8) lines.push_back(step.substr(colon + 2));
        }
        return lines;
    }

    kxtest::EngineUnderTest t_;
    std::string database_ = t_.directory.File("work.fdb");
    Rows steps_;
    Rows counts_;
};

TEST_F(MetadataPassTest, AConversionBringsEveryObjectBackAndReportsTheOneTheNewServerRejects) {
    CreateDatabase({std::begin(kSchema), std::end(kSchema)});
    Rows before = Snapshot();
    Convert();

    // The trigger that calls the dropped function stays commented; everything else is as it was.
    const std::string rejected = "T TR_UDF: AS\r\nBEGIN\r\n  NEW.BALANCE = F_ABS(NEW.BALANCE);\r\nEND";
    ASSERT_NE(std::find(before.begin(), before.end(), rejected), before.end());
    before.erase(std::find(before.begin(), before.end(), rejected));
    Rows after = Snapshot();
    const auto commented = std::find_if(after.begin(), after.end(),
                                        [](const std::string& row) { return row.starts_with("T TR_UDF: "); });
    ASSERT_NE(commented, after.end());
    EXPECT_NE(commented->find(" /*=== MVN_CONV_COMM "), std::string::npos) << *commented;
    after.erase(commented);
    // STRLEN was substituted in the procedure that called it.
    std::replace(before.begin(), before.end(), std::string("P P_LEN: BEGIN\r\n  N = STRLEN(:S);\r\nEND"),
                 std::string("P P_LEN: BEGIN\r\n  N = OCTET_LENGTH(:S);\r\nEND"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Query(kLeftoversQuery), Rows{"marker: TR_UDF"});
    EXPECT_EQ(Query("SELECT rdb$function_name FROM rdb$functions"), Rows{});

    EXPECT_TRUE(StepLogged(Text(lsTriggerError) + " TR_UDF. " + Text(lsObjectLeftCommented)));
    EXPECT_EQ(StartLines(), (Rows{Text(lsTriggerProcessStart), Text(lsProcedureProcessStart),
                                  Text(lsViewFieldsProcessStart), Text(lsViewFieldsProcessFinish),
                                  Text(lsProcedureProcessFinish), Text(lsTriggerProcessFinish)}));
    EXPECT_FALSE(StepLogged(Text(lsEditingMetadataError)));
    EXPECT_TRUE(StepLogged("  orders.Total"));
    EXPECT_TRUE(StepLogged("  V_RICH"));
}

TEST_F(MetadataPassTest, ADependencyCircleDropsNothingAndTheConversionGoesOn) {
    // Firebird 3.0 lets a computed field be altered to read a view that shows it.
    CreateDatabase({"CREATE TABLE T (A INTEGER, C COMPUTED BY (A))", "CREATE VIEW V AS SELECT A, C FROM T",
                    "ALTER TABLE T ALTER C COMPUTED BY ((SELECT COUNT(*) FROM V))",
                    "CREATE PROCEDURE P AS BEGIN EXIT; END",
                    "DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE"
                    " ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'"});
    WithEngineConnection(&TkxMorvane::CreateWorkTable);
    RunPass(false);
    EXPECT_TRUE(StepLogged(Text(lsCircularReferenceError) + "\r\n  T.C,V,T.C"));
    const auto error = std::find_if(steps_.begin(), steps_.end(), [](const std::string& step) {
        return step.ends_with(": " + Text(lsEditingMetadataError));
    });
    ASSERT_NE(error, steps_.end());
    EXPECT_EQ(*(error + 1), Text(lsCircularReferenceError) + "\r\n  T.C,V,T.C");
    EXPECT_EQ(Query("SELECT TRIM(rdb$relation_name) FROM rdb$relations WHERE rdb$view_source IS NOT NULL"),
              Rows{"V"});
    EXPECT_EQ(Query("SELECT TRIM(rdb$field_name) FROM rdb$relation_fields WHERE rdb$relation_name = 'T'"),
              (Rows{"A", "C"}));
    EXPECT_EQ(Query("SELECT TRIM(rdb$function_name) FROM rdb$functions"), Rows{"F_ABS"});
    EXPECT_EQ(Query(kLeftoversQuery),
              (Rows{"marker: P", "work: CNV$BI_DATA", "work: CNV$DATA", "work: CNV$G_ID"}));
}

TEST_F(MetadataPassTest, AnEmptyDatabaseShowsEveryStepEmptyAndFull) {
    CreateDatabase({});
    WithEngineConnection(&TkxMorvane::CreateWorkTable);
    RunPass(false);
    ASSERT_EQ(steps_.size(), 6u);
    EXPECT_EQ(StartLines(), (Rows{Text(lsTriggerProcessStart), Text(lsProcedureProcessStart),
                                  Text(lsViewFieldsProcessStart)}));
    EXPECT_EQ(steps_[1], "");
    EXPECT_EQ(counts_, (Rows{"0/0", "0/0", "0/0", "0/0", "0/0", "0/0"}));
}

TEST_F(MetadataPassTest, WithoutTheSubstitutionFileNoObjectIsTouched) {
    CreateDatabase({"CREATE PROCEDURE P AS BEGIN EXIT; END"});
    WriteSubstitutionFile("[SUBSTITUTE]\r\nSTRLEN=OCTET_LENGTH\r\n");
    RunPass(false);
    EXPECT_TRUE(steps_.empty());
    EXPECT_TRUE(t_.Logged(Text(lsWrongSubstituteFile)));
    EXPECT_EQ(Query(kLeftoversQuery), Rows{});
}

class MetadataPassDialogTest : public MetadataPassTest {
protected:
    void SetUp() override {
        MetadataPassTest::SetUp();
        // A trigger left commented by an earlier pass whose body the server rejects.
        CreateDatabase(
            {"CREATE TABLE T (A INTEGER)",
             "CREATE TRIGGER TR_BAD FOR T BEFORE INSERT AS BEGIN /*=== MVN_CONV_COMM  NEW.A = NO_SUCH(1); "
             "MVN_CONV_COMM ===*/ END"});
        WithEngineConnection(&TkxMorvane::CreateWorkTable);
    }

    static constexpr const char* kGoodText = "ALTER TRIGGER TR_BAD AS BEGIN NEW.A = 1; END";
};

TEST_F(MetadataPassDialogTest, SavingAgainAfterAFailureReachesTheNewError) {
    FakeObjectDialog dialog(
        {{IkxFailedObjectEditor::mrSave, "ALTER TRIGGER TR_BAD AS BEGIN NEW.A = NO_SUCH_2(1); END"},
         {IkxFailedObjectEditor::mrSave, kGoodText}});
    RunPass(true, &dialog);
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[0].Kind, okTrigger);
    EXPECT_EQ(dialog.asked[0].Name, "TR_BAD");
    EXPECT_EQ(dialog.asked[0].Text, "ALTER TRIGGER TR_BAD\r\nAS BEGIN NEW.A = NO_SUCH(1);END");
    EXPECT_NE(dialog.asked[0].ErrorText.find("NO_SUCH"), std::string::npos) << dialog.asked[0].ErrorText;
    EXPECT_TRUE(dialog.asked[0].Message.starts_with(Text(lsFETriggerErrorCaption) + " \r\n "))
        << dialog.asked[0].Message;
    EXPECT_EQ(dialog.asked[1].Text, "ALTER TRIGGER TR_BAD AS BEGIN NEW.A = NO_SUCH_2(1); END");
    EXPECT_NE(dialog.asked[1].ErrorText.find("NO_SUCH_2"), std::string::npos) << dialog.asked[1].ErrorText;
    EXPECT_TRUE(StepLogged(kx::Format(Text(lsTriggerModified), {"TR_BAD"})));
    EXPECT_EQ(Query("SELECT TRIM(rdb$trigger_source) FROM rdb$triggers WHERE rdb$trigger_name = 'TR_BAD'"),
              Rows{"AS BEGIN NEW.A = 1; END"});
}

TEST_F(MetadataPassDialogTest, SkippingLeavesTheObjectAndStoppingEndsTheConversion) {
    FakeObjectDialog skip({{0, ""}});
    RunPass(true, &skip);
    EXPECT_TRUE(StepLogged(kx::Format(Text(lsTriggerSkipped), {"TR_BAD"})));

    FakeObjectDialog stop({{IkxFailedObjectEditor::mrStop, ""}});
    TkxMetadataPass pass(t_.engine, true);
    pass.View = &stop;
    EXPECT_THROW(pass.RunMetadataPass(), EkxInterruptConvertProcess);
    EXPECT_FALSE(t_.engine.IsConnected());
    EXPECT_EQ(Query(kLeftoversQuery),
              (Rows{"marker: TR_BAD", "work: CNV$BI_DATA", "work: CNV$DATA", "work: CNV$G_ID"}));
}

TEST_F(MetadataPassDialogTest, AStopRequestEndsThePassBeforeTheNextObject) {
    TkxMetadataPass pass(t_.engine, true);
    pass.CheckStopRequest = [] { throw EkxInterruptConvertProcess(""); };
    EXPECT_THROW(pass.RunMetadataPass(), EkxInterruptConvertProcess);
    EXPECT_FALSE(t_.engine.IsConnected());
}

}  // namespace
