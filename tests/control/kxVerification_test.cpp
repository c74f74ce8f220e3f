// The comparison of a result with the work copy before its repairs: what counts as identical, as a change on
// purpose, as commented, as changed and as lost, and when the conversion has failed.
#include "control/kxVerification.h"

#include <gtest/gtest.h>

#include <string>

#include "metadata/kxMetadataText.h"

namespace {

using Kind = kx::InventoryKind;
using State = kx::ObjectState;
using Reason = kx::ChangeReason;

kx::InventoryItem Item(std::string source, std::vector<std::pair<std::string, std::string>> attributes = {}) {
    return {std::move(attributes), std::move(source)};
}

const kx::IntendedChanges kIntended{{"STRLEN=CHAR_LENGTH"}, {"F_ABS"}, {"X"}, {"X"}, {}};

struct ObjectCase {
    const char* description;
    Kind kind;
    std::optional<kx::InventoryItem> before;
    std::optional<kx::InventoryItem> after;
    State state;
    Reason reason;
    const char* key = nullptr;  // the object's name; none: one the intended changes list
};

const std::string kBody =
    "AS\r\nDECLARE VARIABLE B BLOB SUB_TYPE 0 SEGMENT SIZE 80;\r\nBEGIN\r\n  X = STRLEN(Y);\r\nEND";

TEST(VerificationTest, EachObjectIsClassified) {
    const auto column = [](const char* type) { return Item("", {{"place", "1"}, {"type", type}}); };
    std::string commented = kBody;
    CommentText(commented, false);
    const ObjectCase cases[] = {
        {"the same attributes and source", Kind::Procedure, Item(kBody), Item(kBody), State::Identical,
         Reason::None},
        {"line ends alone differ", Kind::Trigger, Item("AS\r\nBEGIN\r\nEND"), Item("AS\nBEGIN\nEND  "),
         State::Identical, Reason::None},
        {"functions substituted and BLOB declarations rewritten", Kind::Procedure, Item(kBody),
         Item("AS\r\nDECLARE VARIABLE B BLOB SUB_TYPE TEXT;\r\nBEGIN\r\n  X = CHAR_LENGTH(Y);\r\nEND"),
         State::Intended, Reason::FunctionsSubstituted},
        {"BLOB declarations alone", Kind::Trigger, Item("AS DECLARE VARIABLE B BLOB SUB_TYPE 0; BEGIN END"),
         Item("AS DECLARE VARIABLE B BLOB SUB_TYPE TEXT; BEGIN END"), State::Intended,
         Reason::BlobDeclarationsToText},
        {"left with its markers", Kind::Procedure, Item(kBody), Item(commented), State::Commented,
         Reason::None},
        {"a body changed otherwise", Kind::Procedure, Item(kBody), Item("AS BEGIN END"), State::Changed,
         Reason::None},
        {"an untyped BLOB column turned into text", Kind::Column, column("BLOB SUB_TYPE 0 SEGMENT SIZE 80"),
         column("BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET WIN1251"), State::Intended,
         Reason::BlobColumnToText},
        {"a picture turned into text", Kind::Column, column("BLOB SUB_TYPE 7 SEGMENT SIZE 80"),
         column("BLOB SUB_TYPE 1 SEGMENT SIZE 80"), State::Changed, Reason::None},
        {"text of a listed column declared in another character set", Kind::Column,
         column("VARCHAR(50) CHARACTER SET ASCII"), column("VARCHAR(50) CHARACTER SET WIN1251"),
         State::Intended, Reason::TextRedeclared},
        {"the same for a domain", Kind::Domain, Item("", {{"type", "BLOB SUB_TYPE 1 CHARACTER SET ASCII"}}),
         Item("", {{"type", "BLOB SUB_TYPE 1 CHARACTER SET NONE"}}), State::Intended, Reason::TextRedeclared},
        {"a listed column whose collation Firebird 3.0 lacks was reset", Kind::Column,
         column("VARCHAR(20) CHARACTER SET WIN1251 COLLATE OLD_GONE"),
         column("VARCHAR(20) CHARACTER SET WIN1251"), State::Intended, Reason::CollationReset},
        {"a collation reset that nothing lists", Kind::Column,
         column("VARCHAR(20) CHARACTER SET WIN1251 COLLATE PXW_CYRL"),
         column("VARCHAR(20) CHARACTER SET WIN1251"), State::Changed, Reason::None, "NOT_LISTED"},
        {"a binary BLOB given another character set", Kind::Column,
         column("BLOB SUB_TYPE 0 [CHARACTER SET NONE]"), column("BLOB SUB_TYPE 0 [CHARACTER SET UTF8]"),
         State::Changed, Reason::None},
        {"a view's source without the semicolon an older server kept", Kind::View,
         Item("select 1 from rdb$database;\r\n"), Item("select 1 from rdb$database"), State::Intended,
         Reason::SourceTerminatorDropped},
        {"a view's source changed otherwise", Kind::View, Item("select 1 from rdb$database;"),
         Item("select 2 from rdb$database"), State::Changed, Reason::None},
        {"a listed column whose length changed too", Kind::Column, column("VARCHAR(50) CHARACTER SET ASCII"),
         column("VARCHAR(60) CHARACTER SET NONE"), State::Changed, Reason::None},
        {"a view's column types derived anew", Kind::View,
         Item("select a from t", {{"columns", "A"}, {"column types", "A VARCHAR(338) CHARACTER SET NONE"}}),
         Item("select a from t", {{"columns", "A"}, {"column types", "A VARCHAR(84) CHARACTER SET UTF8"}}),
         State::Intended, Reason::ViewColumnsDerived},
        {"a view's columns renamed", Kind::View, Item("select a from t", {{"columns", "A"}}),
         Item("select a from t", {{"columns", "B"}}), State::Changed, Reason::None},
        {"a parameter default moved out of its domain", Kind::Procedure,
         Item(kBody, {{"input", "A INTEGER = 0 [in the parameter's domain]"}, {"kind", "executable"}}),
         Item(kBody, {{"input", "A INTEGER = 0"}, {"kind", "executable"}}), State::Intended,
         Reason::ParameterDefaultMoved},
        {"a parameter default moved, the body's line ends written anew", Kind::Procedure,
         Item("AS\r\nBEGIN\r\nEND", {{"input", "A INTEGER = 0 [in the parameter's domain]"}}),
         Item("AS\nBEGIN\nEND", {{"input", "A INTEGER = 0"}}), State::Intended,
         Reason::ParameterDefaultMoved},
        {"a parameter default moved and changed", Kind::Procedure,
         Item(kBody, {{"input", "A INTEGER = 0 [in the parameter's domain]"}, {"kind", "executable"}}),
         Item(kBody, {{"input", "A INTEGER = 1"}, {"kind", "executable"}}), State::Changed, Reason::None},
        {"a function of the deletion list", Kind::Function, Item(""), std::nullopt, State::Intended,
         Reason::FunctionDropped},
        {"a function not on the list", Kind::Function, Item(""), std::nullopt, State::Missing, Reason::None},
        {"a trigger on a system table", Kind::Trigger, Item("AS BEGIN END", {{"relation", "RDB$FIELDS"}}),
         std::nullopt, State::Intended, Reason::SystemTableTrigger},
        {"a view", Kind::View, Item("SELECT 1 FROM RDB$DATABASE"), std::nullopt, State::Missing,
         Reason::None},
        {"only in the result", Kind::Grant, std::nullopt, Item(""), State::Added, Reason::None},
        {"a procedure of unknown kind compiled again", Kind::Procedure, Item(kBody, {{"kind", ""}}),
         Item(kBody, {{"kind", "selectable"}}), State::Intended, Reason::ProcedureKindSettled},
        {"a procedure whose kind changed", Kind::Procedure, Item(kBody, {{"kind", "executable"}}),
         Item(kBody, {{"kind", "selectable"}}), State::Changed, Reason::None},
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.description);
        const std::string key = c.key != nullptr            ? c.key
                                : c.kind != Kind::Function  ? "X"
                                : c.state == State::Missing ? "F_OTHER"
                                                            : "F_ABS";
        kx::Inventory before;
        kx::Inventory after;
        if (c.before) before[c.kind][key] = *c.before;
        if (c.after) after[c.kind][key] = *c.after;
        const kx::Verification verification = kx::VerifyConversion(before, after, {}, {}, kIntended);
        EXPECT_EQ(verification.Count(c.kind, c.state), 1);
        if (c.state == State::Identical) {
            EXPECT_TRUE(verification.Findings.empty());
            continue;
        }
        ASSERT_EQ(verification.Findings.size(), 1u);
        EXPECT_EQ(verification.Findings[0].Reason, c.reason);
        EXPECT_EQ(verification.Failed(), c.state == State::Missing);
    }
}

TEST(VerificationTest, PrivilegesGoWithTheObjectsDroppedOnPurpose) {
    kx::Inventory before;
    before[Kind::Function]["F_ABS"] = Item("");
    before[Kind::Grant]["X ON 15:F_ABS TO 8:SYSDBA"] = Item("", {{"object", "F_ABS"}, {"grantee", "SYSDBA"}});
    before[Kind::Grant]["S ON 0:T TO 8:CLERK"] = Item("", {{"object", "T"}, {"grantee", "CLERK"}});
    const kx::Verification verification = kx::VerifyConversion(before, {}, {}, {}, kIntended);
    EXPECT_EQ(verification.Count(Kind::Grant, State::Intended), 1);
    EXPECT_EQ(verification.Count(Kind::Grant, State::Missing), 1);
    EXPECT_TRUE(verification.Failed());
}

TEST(VerificationTest, AViewPrivilegeOfATriggerComesBackAsTheTriggersOwn) {
    // Older servers recorded a trigger's privilege with the grantee kind of a view (1); granted again, it
    // belongs to the trigger (2).
    kx::Inventory before;
    kx::Inventory after;
    before[Kind::Grant]["S ON 0:T TO 1:TR_X"] = Item("", {{"object", "T"}, {"grantee", "TR_X"}});
    after[Kind::Grant]["S ON 0:T TO 2:TR_X"] = Item("", {{"object", "T"}, {"grantee", "TR_X"}});
    const kx::Verification verification = kx::VerifyConversion(before, after, {}, {}, kIntended);
    EXPECT_EQ(verification.Count(Kind::Grant, State::Intended), 1);
    EXPECT_EQ(verification.Count(Kind::Grant, State::Added), 0);
    EXPECT_FALSE(verification.Failed());
}

// Firebird 3.0 gives these on every restore of an older structure: a plain restore has them as well.
TEST(VerificationTest, RightsEveryRestoreGivesAreNotAddedByTheConversion) {
    kx::Inventory after;
    for (const char* given : {"G ON 11:WIN1251 TO 8:SYSDBA WITH GRANT OPTION",
                              "G ON 17:PXW_CYRL TO 8:SYSDBA WITH GRANT OPTION", "X ON 15:F_ABS TO 8:PUBLIC",
                              "G ON 7:E_NO_NAME TO 8:PUBLIC", "G ON 14:G_GOODS TO 8:OWNER WITH GRANT OPTION",
                              "G ON 9:D_MONEY TO 8:PUBLIC", "G ON 20: TO 8:SYSDBA WITH GRANT OPTION"}) {
        after[Kind::Grant][given] = Item("");
    }
    // What the conversion itself would grant is added all the same.
    for (const char* added :
         {"S ON 0:T TO 8:CLERK", "X ON 5:P TO 8:PUBLIC", "G ON 11:WIN1251 TO 13:R_READER"}) {
        after[Kind::Grant][added] = Item("");
    }
    const kx::Verification verification = kx::VerifyConversion({}, after, {}, {}, kIntended);
    EXPECT_EQ(verification.Count(Kind::Grant, State::Added), 3);
    EXPECT_EQ(verification.Findings.size(), 3u);
}

// A structure of Firebird 3.0 holds these rights already; the restore gives them anew, without a grantor.
TEST(VerificationTest, RightsEveryRestoreGivesAgainMayLoseTheirGrantor) {
    const auto grant = [](const char* grantor) {
        return Item("", {{"object", "WIN1251"}, {"grantee", "SYSDBA"}, {"grantor", grantor}});
    };
    kx::Inventory before;
    kx::Inventory after;
    before[Kind::Grant]["G ON 11:WIN1251 TO 8:SYSDBA WITH GRANT OPTION"] = grant("SYSDBA");
    after[Kind::Grant]["G ON 11:WIN1251 TO 8:SYSDBA WITH GRANT OPTION"] = grant("");
    before[Kind::Grant]["S ON 0:T TO 8:CLERK"] = grant("SYSDBA");
    after[Kind::Grant]["S ON 0:T TO 8:CLERK"] = grant("");
    const kx::Verification verification = kx::VerifyConversion(before, after, {}, {}, kIntended);
    EXPECT_EQ(verification.Count(Kind::Grant, State::Identical), 1);
    ASSERT_EQ(verification.Findings.size(), 1u);
    EXPECT_EQ(verification.Findings[0].Key, "S ON 0:T TO 8:CLERK");
    EXPECT_EQ(verification.Findings[0].State, State::Changed);
}

// A function the deletion list names but the server would not drop is identical, and the account says why.
TEST(VerificationTest, AKeptFunctionOfTheDeletionListIsIdenticalWithTheReason) {
    kx::Inventory before;
    before[Kind::Function]["LTRIM"] = Item("");
    before[Kind::Function]["F_ABS"] = Item("");
    kx::Inventory after = before;
    kx::IntendedChanges intended = kIntended;
    intended.KeptFunctions = {{"LTRIM", "CHECK T.C_TRIM; Function unknown"}};
    const kx::Verification verification = kx::VerifyConversion(before, after, {}, {}, intended);
    EXPECT_EQ(verification.Count(Kind::Function, State::Identical), 2);
    ASSERT_EQ(verification.Findings.size(), 1u);
    EXPECT_EQ(verification.Findings[0].Key, "LTRIM");
    EXPECT_EQ(verification.Findings[0].Reason, Reason::FunctionKept);
    EXPECT_EQ(verification.Findings[0].Detail, "CHECK T.C_TRIM; Function unknown");
    EXPECT_FALSE(verification.Failed());
}

TEST(VerificationTest, RecordsMustAllComeBack) {
    const struct {
        const char* description;
        kx::RecordCounts after;
        std::vector<std::int64_t> differences;  // the restored counts of the tables that differ
    } cases[] = {
        {"all restored", {{"T", 5}, {"CNV$DATA", 2}}, {}},
        {"a restore names no empty table", {{"T", 5}}, {}},
        {"a record lost", {{"T", 4}}, {4}},
        {"a table with records missing", {}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        const kx::Verification verification =
            kx::VerifyConversion({}, {}, {{"T", 5}, {"EMPTY", 0}, {"CNV$DATA", 2}}, c.after, kIntended);
        EXPECT_EQ(verification.Tables, 2);
        EXPECT_EQ(verification.Records, 5);
        std::vector<std::int64_t> differences;
        for (const kx::RowFinding& row : verification.RowFindings) differences.push_back(row.After);
        EXPECT_EQ(differences, c.differences);
        EXPECT_EQ(verification.Failed(), !c.differences.empty());
    }
}

}  // namespace
