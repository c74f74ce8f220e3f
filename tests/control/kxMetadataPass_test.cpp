// The metadata repair pass on real Firebird 3.0 databases: both passes around a real backup and restore, the
// console line of a rejected object, the dialog's choices, a dependency circle and a missing substitution
// file.
#include "control/kxMetadataPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "support/kxMetadataSchema.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

using kxtest::Rows;

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

// Remembers what the dialog was asked and answers with the scripted choices in turn.
class FakeObjectDialog : public kx::FailedObjectEditor {
public:
    struct Answer {
        int result;
        std::string text;
    };
    explicit FakeObjectDialog(std::vector<Answer> answers) : answers_(std::move(answers)) {}

    int EditFailedObject(const kx::FailedObject& object, std::string& editedText) override {
        asked.push_back(object);
        const Answer answer = answers_.at(asked.size() - 1);
        editedText = answer.text;
        return answer.result;
    }

    std::vector<kx::FailedObject> asked;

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
        WriteSubstitutionFile(kxtest::kMetadataSubstitutionFile);
    }

    void WriteSubstitutionFile(const std::string& content) {
        std::filesystem::create_directories(t_.directory.File("DefData"));
        kxtest::WriteFile(t_.directory.File("DefData/substitute.ini"), content);
    }

    // The test's client is loaded only while the engine has no kit loaded.
    std::string Kit() const { return t_.directory.KitDirectory(skFirebird30); }
    void CreateDatabase(const std::vector<std::string>& statements) {
        kxtest::CreateSchemaDatabase(Kit(), database_, statements);
    }
    Rows Query(const std::string& sql) { return kxtest::QueryRows(Kit(), database_, sql); }

    void WithEngineConnection(void (TkxMorvane::*operation)()) {
        t_.engine.Connect();
        (t_.engine.*operation)();
        t_.engine.Disconnect();
    }

    void RunPass(bool afterRestore, kx::FailedObjectEditor* view = nullptr) {
        kx::MetadataPass pass(t_.engine, afterRestore);
        pass.View = view;
        pass.RunMetadataPass();
        EXPECT_FALSE(t_.engine.IsConnected());
        kept_ = pass.KeptFunctions;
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
    std::map<std::string, std::string> kept_;
};

TEST_F(MetadataPassTest, AConversionBringsEveryObjectBackAndReportsTheOneTheNewServerRejects) {
    CreateDatabase(kxtest::kMetadataSchema);
    const Rows before = kxtest::MetadataSnapshot(Kit(), database_);
    Convert();
    kxtest::ExpectMetadataSchemaConverted(Kit(), database_, before);

    EXPECT_TRUE(StepLogged(Text(lsTriggerError) + " TR_UDF. " + Text(lsObjectLeftCommented)));
    const std::string functions = kx::GetAddedText(kx::AddedText::FunctionDropStart);
    EXPECT_EQ(StartLines(),
              (Rows{Text(lsTriggerProcessStart), Text(lsProcedureProcessStart),
                    Text(lsViewFieldsProcessStart), functions, functions, Text(lsViewFieldsProcessFinish),
                    Text(lsProcedureProcessFinish), Text(lsTriggerProcessFinish)}));
    EXPECT_FALSE(StepLogged(Text(lsEditingMetadataError)));
    EXPECT_TRUE(StepLogged("  orders.Total"));
    EXPECT_TRUE(StepLogged("  V_RICH"));
}

TEST_F(MetadataPassTest, ADependencyCircleDropsNothingAndTheConversionGoesOn) {
    CreateDatabase(kxtest::kCircleSchema);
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
    EXPECT_EQ(Query(kxtest::kLeftoversQuery),
              (Rows{"marker: P", "work: CNV$BI_DATA", "work: CNV$DATA", "work: CNV$G_ID"}));
}

// Each function of the deletion list goes on its own. One a CHECK calls goes after the restore, the CHECK
// declared again around the drop so that it calls the built-in; one without a built-in stays, with the
// reason.
TEST_F(MetadataPassTest, EachListedFunctionGoesOnItsOwnAndItsChecksComeBackCallingTheBuiltIn) {
    WriteSubstitutionFile(
        "[SUBSTITUTE]\r\nSTRLEN=OCTET_LENGTH\r\n[DELETE_UDF]\r\nABS=1\r\nSQRT=1\r\nLTRIM=1\r\nSTRLEN=1\r\n");
    std::vector<std::string> schema;
    for (const std::string function : {"abs", "sqrt"}) {
        schema.push_back("DECLARE EXTERNAL FUNCTION " + function +
                         " DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'IB_UDF_" +
                         function + "' MODULE_NAME 'ib_udf'");
    }
    schema.push_back(
        "DECLARE EXTERNAL FUNCTION LTRIM CSTRING(255) RETURNS CSTRING(255) FREE_IT"
        " ENTRY_POINT 'IB_UDF_ltrim' MODULE_NAME 'ib_udf'");
    schema.push_back(
        "DECLARE EXTERNAL FUNCTION STRLEN CSTRING(32767) RETURNS INTEGER BY VALUE"
        " ENTRY_POINT 'IB_UDF_strlen' MODULE_NAME 'ib_udf'");
    schema.push_back("CREATE DOMAIN D_POS AS DOUBLE PRECISION CHECK (ABS(VALUE) >= 0)");
    schema.push_back(
        "CREATE TABLE T (X D_POS, S VARCHAR(10), CONSTRAINT C_ABS CHECK (ABS(X) < 10),"
        " CONSTRAINT C_TRIM CHECK (LTRIM(S) <> ''), CONSTRAINT C_LEN CHECK (STRLEN(S) < 5))");
    CreateDatabase(schema);
    const std::string functions = "SELECT TRIM(rdb$function_name) FROM rdb$functions ORDER BY 1";

    WithEngineConnection(&TkxMorvane::CreateWorkTable);
    RunPass(false);
    EXPECT_EQ(Query(functions), (Rows{"ABS", "LTRIM", "STRLEN"}));
    EXPECT_EQ(
        std::count(steps_.begin(), steps_.end(), kx::GetAddedText(kx::AddedText::FunctionLeftForRestore)), 3);
    const std::string backup = t_.directory.File("work.fbk");
    t_.engine.BackupWithService(database_, backup);
    t_.engine.Restore(backup, database_);
    RunPass(true);

    EXPECT_EQ(Query(functions), Rows{"LTRIM"});
    ASSERT_EQ(kept_.count("LTRIM"), 1u);
    EXPECT_TRUE(kept_["LTRIM"].starts_with("called by T.C_TRIM; ")) << kept_["LTRIM"];
    EXPECT_EQ(Query("SELECT TRIM(rdb$field_name) || ': ' || rdb$validation_source FROM rdb$fields"
                    " WHERE rdb$field_name = 'D_POS'"),
              Rows{"D_POS: CHECK (ABS(VALUE) >= 0)"});
    EXPECT_EQ(
        Query("SELECT TRIM(cc.rdb$constraint_name) || ': ' || t.rdb$trigger_source"
              " FROM rdb$check_constraints cc JOIN rdb$triggers t ON t.rdb$trigger_name = cc.rdb$trigger_name"
              " WHERE t.rdb$trigger_type = 1 AND cc.rdb$constraint_name STARTING 'C_' ORDER BY 1"),
        (Rows{"C_ABS: CHECK (ABS(X) < 10)", "C_LEN: CHECK (OCTET_LENGTH(S) < 5)",
              "C_TRIM: CHECK (LTRIM(S) <> '')"}));
    // Only the kept function is still called through its declaration.
    EXPECT_EQ(
        Query(
            "SELECT DISTINCT TRIM(rdb$depended_on_name) FROM rdb$dependencies WHERE rdb$depended_on_type = 15"),
        Rows{"LTRIM"});
}

TEST_F(MetadataPassTest, AStandaloneProcedureComesBackBesideAPackagedOneOfTheSameName) {
    CreateDatabase(
        {"CREATE PROCEDURE P_SUM (A INTEGER, B INTEGER) RETURNS (C INTEGER) AS\r\n"
         "BEGIN\r\n  C = :A + :B;\r\nEND",
         "CREATE PACKAGE PKG AS BEGIN PROCEDURE P_SUM (X VARCHAR(10)) RETURNS (Y VARCHAR(10)); END",
         "CREATE PACKAGE BODY PKG AS BEGIN PROCEDURE P_SUM (X VARCHAR(10)) RETURNS (Y VARCHAR(10)) AS"
         " BEGIN Y = X; END END"});
    const Rows before = kxtest::MetadataSnapshot(Kit(), database_);
    Convert();
    EXPECT_EQ(kxtest::MetadataSnapshot(Kit(), database_), before);
    EXPECT_FALSE(StepLogged(Text(lsProcedureError) + " P_SUM. " + Text(lsObjectLeftCommented)));
}

TEST_F(MetadataPassTest, AnEmptyDatabaseShowsEveryStepEmptyAndFull) {
    CreateDatabase({});
    WithEngineConnection(&TkxMorvane::CreateWorkTable);
    RunPass(false);
    ASSERT_EQ(steps_.size(), 8u);
    EXPECT_EQ(StartLines(),
              (Rows{Text(lsTriggerProcessStart), Text(lsProcedureProcessStart),
                    Text(lsViewFieldsProcessStart), kx::GetAddedText(kx::AddedText::FunctionDropStart)}));
    EXPECT_EQ(steps_[1], "");
    EXPECT_EQ(counts_, (Rows{"0/0", "0/0", "0/0", "0/0", "0/0", "0/0", "0/0", "0/0"}));
}

TEST_F(MetadataPassTest, WithoutTheSubstitutionFileNoObjectIsTouched) {
    CreateDatabase({"CREATE PROCEDURE P AS BEGIN EXIT; END"});
    WriteSubstitutionFile("[SUBSTITUTE]\r\nSTRLEN=OCTET_LENGTH\r\n");
    RunPass(false);
    EXPECT_TRUE(steps_.empty());
    EXPECT_TRUE(t_.Logged(Text(lsWrongSubstituteFile)));
    EXPECT_EQ(Query(kxtest::kLeftoversQuery), Rows{});
}

// Lists the wizard's user gave for the run serve in place of the settings file, even a broken one.
TEST_F(MetadataPassTest, TheListsGivenForTheRunServeInPlaceOfTheFile) {
    CreateDatabase({"CREATE PROCEDURE P AS BEGIN EXIT; END"});
    WriteSubstitutionFile("[SUBSTITUTE]\r\nSTRLEN=OCTET_LENGTH\r\n");
    kx::MetadataPass pass(t_.engine, false);
    pass.Lists = kx::FunctionLists{{"STRLEN=CHAR_LENGTH"}, {}};
    pass.RunMetadataPass();
    EXPECT_FALSE(t_.Logged(Text(lsWrongSubstituteFile)));
    EXPECT_FALSE(steps_.empty());
    EXPECT_EQ(pass.PassError, "");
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
        {{kx::FailedObjectEditor::mrSave, "ALTER TRIGGER TR_BAD AS BEGIN NEW.A = NO_SUCH_2(1); END"},
         {kx::FailedObjectEditor::mrSave, kGoodText}});
    RunPass(true, &dialog);
    ASSERT_EQ(dialog.asked.size(), 2u);
    EXPECT_EQ(dialog.asked[0].Kind, kx::okTrigger);
    EXPECT_EQ(dialog.asked[0].Name, "TR_BAD");
    EXPECT_EQ(dialog.asked[0].Text, "ALTER TRIGGER TR_BAD\r\nAS BEGIN NEW.A = NO_SUCH(1);END");
    EXPECT_NE(dialog.asked[0].ErrorText.find("NO_SUCH"), std::string::npos) << dialog.asked[0].ErrorText;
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

    FakeObjectDialog stop({{kx::FailedObjectEditor::mrStop, ""}});
    kx::MetadataPass pass(t_.engine, true);
    pass.View = &stop;
    EXPECT_THROW(pass.RunMetadataPass(), EkxInterruptConvertProcess);
    EXPECT_FALSE(t_.engine.IsConnected());
    EXPECT_EQ(Query(kxtest::kLeftoversQuery),
              (Rows{"marker: TR_BAD", "work: CNV$BI_DATA", "work: CNV$DATA", "work: CNV$G_ID"}));
}

// Two triggers the server rejects: "all the rest" on the first leaves the second as the console would.
TEST_F(MetadataPassTest, LeavingAllTheRestAsksForNoLaterObjectAndNamesItsPlace) {
    CreateDatabase(
        {"CREATE TABLE T (A INTEGER)",
         "CREATE TRIGGER TR_BAD1 FOR T BEFORE INSERT AS BEGIN /*=== MVN_CONV_COMM  NEW.A = NO_SUCH(1); "
         "MVN_CONV_COMM ===*/ END",
         "CREATE TRIGGER TR_BAD2 FOR T BEFORE UPDATE AS BEGIN /*=== MVN_CONV_COMM  NEW.A = NO_SUCH(2); "
         "MVN_CONV_COMM ===*/ END"});
    WithEngineConnection(&TkxMorvane::CreateWorkTable);
    FakeObjectDialog dialog({{kx::FailedObjectEditor::mrSkipTheRest, ""}});
    kx::MetadataPass pass(t_.engine, true);
    pass.View = &dialog;
    pass.RunMetadataPass();
    EXPECT_TRUE(pass.AskNoMore);
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].Name, "TR_BAD1");
    EXPECT_EQ(dialog.asked[0].Place, 1);
    EXPECT_EQ(dialog.asked[0].Count, 2);
    EXPECT_TRUE(StepLogged(kx::Format(Text(lsTriggerSkipped), {"TR_BAD1"})));
    EXPECT_TRUE(StepLogged(Text(lsTriggerError) + " TR_BAD2. " + Text(lsObjectLeftCommented)));
}

TEST_F(MetadataPassDialogTest, AStopRequestEndsThePassBeforeTheNextObject) {
    kx::MetadataPass pass(t_.engine, true);
    pass.CheckStopRequest = [] { throw EkxInterruptConvertProcess(""); };
    EXPECT_THROW(pass.RunMetadataPass(), EkxInterruptConvertProcess);
    EXPECT_FALSE(t_.engine.IsConnected());
}

}  // namespace
