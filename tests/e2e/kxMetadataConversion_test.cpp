// Whole console conversions by the real program of databases full of procedures, triggers, views, computed
// fields and grants: every object comes back, a rejected one is reported in one line and stays commented, and
// a dependency circle drops nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/kxDatabaseComparison.h"
#include "support/kxMetadataSchema.h"
#include "support/kxMorvaneRun.h"

namespace {

using kxtest::MorvaneRunOptions;
using kxtest::MorvaneRunResult;
using kxtest::Rows;

constexpr const char* kPrompt = " MRV> ";

class MetadataConversionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = std::make_unique<kxtest::MorvaneProgramDirectory>();
        // The program directory is the test's own: its function lists drop the function TR_UDF calls.
        kxtest::WriteFile(program_->Path() + "DefData/substitute.ini", kxtest::kMetadataSubstitutionFile);
    }
    static void TearDownTestSuite() { program_.reset(); }

    static std::string Kit() { return program_->KitDirectory(); }
    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }
    static std::string PromptLine(const std::string& text) { return kPrompt + text; }

    // Creates the source, remembers its objects and bytes, and converts it in the console.
    MorvaneRunResult Convert(const std::vector<std::string>& schema) {
        kxtest::CreateSchemaDatabase(Kit(), source_, schema);
        before_ = kxtest::MetadataSnapshot(Kit(), source_);
        original_ = kxtest::ReadFile(source_);
        MorvaneRunOptions options;
        options.arguments = {"/DB", source_, "/S"};
        options.input = "\n";
        return program_->Run(options);
    }

    // The run ended with the success report, the source kept untouched beside the converted database.
    void ExpectConvertedInPlace(const MorvaneRunResult& result) const {
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        const auto lines = result.OutputLines();
        for (const auto& line : lines) EXPECT_TRUE(line.starts_with(kPrompt)) << line;
        ASSERT_GE(lines.size(), 6u) << result.output;
        EXPECT_TRUE(lines[lines.size() - 6].ends_with(": " + Text(lsProcessSuccessfullEnd))) << result.output;
        EXPECT_EQ(lines[lines.size() - 4], PromptLine("  " + source_ + ".bak"));
        EXPECT_EQ(lines[lines.size() - 2], PromptLine("  " + source_));
        EXPECT_TRUE(lines.back().starts_with(
            PromptLine(source_ + ": " + program_->Text(kx::AddedText::VerdictConverted))))
            << lines.back();
        EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_ + ".bak")));
    }

    static Rows::difference_type CountLines(const MorvaneRunResult& result, const std::string& line) {
        const auto lines = result.OutputLines();
        return std::count(lines.begin(), lines.end(), line);
    }

    static Rows::difference_type CountLinesContaining(const MorvaneRunResult& result,
                                                      const std::string& text) {
        const auto lines = result.OutputLines();
        return std::count_if(lines.begin(), lines.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    }

    // The texts of the time-stamped lines that are one of the given texts, in their order.
    static Rows TimedLinesAmong(const MorvaneRunResult& result, const Rows& texts) {
        Rows found;
        for (const auto& line : result.OutputLines()) {
            const std::size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            const std::string text = line.substr(colon + 2);
            if (std::find(texts.begin(), texts.end(), text) != texts.end()) found.push_back(text);
        }
        return found;
    }

    Rows Query(const std::string& sql) const { return kxtest::QueryRows(Kit(), source_, sql); }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
    std::string source_ = work_.File("main.fdb");
    std::string original_;
    Rows before_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> MetadataConversionTest::program_;

TEST_F(MetadataConversionTest, EveryObjectComesBackAndTheOneTheNewServerRejectsIsReportedInOneLine) {
    const MorvaneRunResult result = Convert(kxtest::kMetadataSchema);
    ExpectConvertedInPlace(result);
    kxtest::ExpectMetadataSchemaConverted(Kit(), source_, before_);

    const std::string rejected = Text(lsTriggerError) + " TR_UDF. " + Text(lsObjectLeftCommented);
    EXPECT_EQ(CountLines(result, PromptLine(rejected)), 1) << result.output;
    // The last line tells a conversion with a commented object from a whole one.
    EXPECT_EQ(result.OutputLines().back(),
              PromptLine(source_ + ": " + program_->Text(kx::AddedText::VerdictConverted) +
                         program_->Text(kx::AddedText::VerdictCommentedOne) +
                         program_->Text(kx::AddedText::VerdictSeeReport)));
    for (const TkxLocalizedStringID error :
         {lsTriggerError, lsProcedureError, lsViewError, lsComputedFieldError, lsEditingMetadataError}) {
        EXPECT_EQ(CountLinesContaining(result, Text(error)), error == lsTriggerError ? 1 : 0)
            << result.output;
    }
    const Rows steps{Text(lsTriggerProcessStart),    Text(lsProcedureProcessStart),
                     Text(lsViewFieldsProcessStart), Text(lsViewFieldsProcessFinish),
                     Text(lsProcedureProcessFinish), Text(lsTriggerProcessFinish)};
    EXPECT_EQ(TimedLinesAmong(result, steps), steps) << result.output;
    EXPECT_EQ(CountLines(result, PromptLine("  orders.Total")), 2);
    EXPECT_EQ(CountLines(result, PromptLine("  V_RICH")), 2);
}

TEST_F(MetadataConversionTest, ADependencyCircleDropsNothingAndTheConversionGoesOn) {
    const MorvaneRunResult result = Convert(kxtest::kCircleSchema);
    ExpectConvertedInPlace(result);

    // Before the backup the pass ends at the circle with its two lines, before any view, computed field or
    // function is dropped; after the restore the commented procedure gets its body back.
    const Rows lines = result.OutputLines();
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.ends_with(": " + Text(lsEditingMetadataError));
    });
    ASSERT_NE(error, lines.end()) << result.output;
    ASSERT_GE(lines.end() - error, 3) << result.output;
    EXPECT_EQ(*(error + 1), PromptLine(Text(lsCircularReferenceError)));
    EXPECT_EQ(*(error + 2), PromptLine("  T.C,V,T.C"));
    EXPECT_EQ(CountLines(result, PromptLine("  T.C")), 0);
    // The report does not call that pass finished, and says why it ended; the pass after the restore ran
    // through.
    const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(source_ + ".report.json"));
    const auto step = [&report](const std::string& name) {
        for (const auto& candidate : report["steps"]) {
            if (candidate["name"] == name) return candidate;
        }
        return nlohmann::json();
    };
    EXPECT_EQ(step("metadata pass before the backup")["finished"], false);
    EXPECT_EQ(step("metadata pass before the backup")["message"],
              Text(lsCircularReferenceError) + "\r\n  T.C,V,T.C");
    EXPECT_EQ(step("metadata pass after the restore")["finished"], true);
    EXPECT_FALSE(step("metadata pass after the restore").contains("message"));
    EXPECT_EQ(kxtest::MetadataSnapshot(Kit(), source_), before_);
    // The listed function, which nothing calls, goes in the pass after the restore.
    EXPECT_EQ(Query("SELECT TRIM(rdb$function_name) FROM rdb$functions"), Rows{});
    EXPECT_EQ(Query(kxtest::kLeftoversQuery), Rows{});
}

TEST_F(MetadataConversionTest, AnObjectThatCannotComeBackFailsTheConversionAndLeavesTheSource) {
    // The view calls a function the deletion list drops: parked before the backup, it cannot come back.
    const MorvaneRunResult result = Convert({
        "CREATE TABLE T (A DOUBLE PRECISION)",
        "INSERT INTO T VALUES (-1)",
        "DECLARE EXTERNAL FUNCTION F_ABS DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE"
        " ENTRY_POINT 'IB_UDF_abs' MODULE_NAME 'ib_udf'",
        "CREATE VIEW V_ABS AS SELECT F_ABS(A) AS B FROM T",
    });
    EXPECT_EQ(result.exitCode, 2) << result.output;
    EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_)));
    EXPECT_FALSE(std::filesystem::exists(source_ + ".bak"));
    EXPECT_FALSE(std::filesystem::exists(work_.File("main_CONVERT_COPY.gdb")));
    EXPECT_EQ(CountLines(result, PromptLine(Text(lsOriginalDatabaseNameInterruptMessage))), 1);

    const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(source_ + ".report.json"));
    EXPECT_EQ(report["outcome"], "failed");
    EXPECT_EQ(report["result"], nullptr);
    EXPECT_FALSE(report["verification"]["passed"].get<bool>());
    EXPECT_EQ(report["verification"]["objects"]["views"]["missing"], 1);
    EXPECT_EQ(report["verification"]["rows"]["records"], 1);
    const auto findings = report["verification"]["findings"];
    EXPECT_NE(std::find(findings.begin(), findings.end(),
                        nlohmann::json{{"kind", "views"}, {"name", "V_ABS"}, {"state", "missing"}}),
              findings.end())
        << findings.dump(1);
}

// What Firebird 3.0 applications hold: LF-only sources with line comments among the declarations, local
// routines, a stored function and a package, TYPE OF COLUMN on a view, a computed field a CHECK uses, a view
// of another owner, parameters declared by domains, and a database character set stored under an alias.
const std::vector<std::string> kFirebird30Schema = {
    "CREATE DOMAIN D_POS AS INTEGER NOT NULL CHECK (VALUE > 0)",
    "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A INTEGER, C COMPUTED BY (A * 2),"
    " CONSTRAINT CHK_C CHECK (C >= 0))",
    "INSERT INTO T VALUES (1, 5)",
    "CREATE VIEW V_LF AS SELECT ID, A FROM T",
    "CREATE PROCEDURE P_LF RETURNS (N INTEGER) AS\nDECLARE X INTEGER; -- a note\nDECLARE Y INTEGER;\nBEGIN\n"
    "  SELECT COUNT(*) FROM V_LF INTO :N;\n  SUSPEND;\nEND",
    "CREATE VIEW V_SUB AS SELECT ID FROM T",
    "CREATE PROCEDURE P_SUB RETURNS (N INTEGER) AS\nDECLARE FUNCTION TWICE (X INTEGER) RETURNS INTEGER AS\n"
    "BEGIN\n  RETURN X * 2;\nEND\nBEGIN\n  SELECT TWICE(COUNT(*)) FROM V_SUB INTO :N;\n  SUSPEND;\nEND",
    "CREATE VIEW V_FUNC AS SELECT A FROM T",
    "CREATE FUNCTION F_COUNT RETURNS INTEGER AS DECLARE N INTEGER; BEGIN SELECT COUNT(*) FROM V_FUNC INTO :N;"
    " RETURN N; END",
    "CREATE VIEW V_PKG AS SELECT A FROM T",
    "CREATE PACKAGE PK AS BEGIN FUNCTION CNT RETURNS INTEGER; END",
    "CREATE PACKAGE BODY PK AS BEGIN FUNCTION CNT RETURNS INTEGER AS DECLARE N INTEGER; BEGIN"
    " SELECT COUNT(*) FROM V_PKG INTO :N; RETURN N; END END",
    "CREATE VIEW V_TYPED AS SELECT ID, A FROM T",
    "CREATE PROCEDURE P_TYPED AS DECLARE X TYPE OF COLUMN V_TYPED.A; BEGIN X = 1; END",
    "CREATE PROCEDURE P_DOM (X D_POS, Y TYPE OF D_POS) RETURNS (Z D_POS) AS BEGIN Z = X; SUSPEND; END",
    "GRANT SELECT ON T TO ANNA",
    "DECLARE EXTERNAL FUNCTION STRLEN CSTRING(255) RETURNS INTEGER BY VALUE ENTRY_POINT 'IB_UDF_strlen'"
    " MODULE_NAME 'ib_udf'",
    "CREATE DOMAIN D_CODE AS VARCHAR(10) CHECK (STRLEN(VALUE) > 1)",
    "CREATE TABLE CODES (CODE D_CODE, NOTE VARCHAR(20), CONSTRAINT CHK_NOTE CHECK (STRLEN(NOTE) < 20))",
    "INSERT INTO CODES VALUES ('AB', 'x')",
};

TEST_F(MetadataConversionTest, AFirebird30SchemaComesThroughAsAPlainRestoreWouldBringIt) {
    kxtest::CreateSchemaDatabase(Kit(), source_, kFirebird30Schema, "UTF_FSS");
    // Firebird 3.0 lets a user create a view only in the administrators' role (2.5 let everybody).
    kxtest::RunAsUser(Kit(), source_, "SYSDBA", {"GRANT RDB$ADMIN TO ANNA"});
    kxtest::RunAsUser(Kit(), source_, "ANNA", {"CREATE VIEW V_ANNA AS SELECT ID FROM T"}, "RDB$ADMIN");
    kxtest::RunAsUser(Kit(), source_, "SYSDBA", {"REVOKE RDB$ADMIN FROM ANNA"});
    const std::string plain = work_.File("plain.fdb");
    kxtest::PlainBackup(Kit(), source_, work_.File("plain.fbk"));
    kxtest::PlainRestore(Kit(), work_.File("plain.fbk"), plain, 0);
    original_ = kxtest::ReadFile(source_);
    MorvaneRunOptions options;
    options.arguments = {"/DB", source_, "/S"};
    options.input = "\n";
    const MorvaneRunResult result = program_->Run(options);
    ExpectConvertedInPlace(result);

    // The bodies with line comments and local routines were commented, so the views they read were parked.
    for (const char* view : {"  V_LF", "  V_SUB"}) EXPECT_EQ(CountLines(result, PromptLine(view)), 2) << view;
    // What stays and still depends on a view or field keeps it in place, and the line says why.
    for (const char* dependent : {"F_COUNT", "PK", "P_TYPED", "CHK_C"}) {
        const auto lines = result.OutputLines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) {
                                    return line.starts_with(PromptLine("    ")) &&
                                           line.ends_with(" " + std::string(dependent));
                                }),
                  1)
            << dependent << result.output;
    }
    EXPECT_EQ(Query("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'V_ANNA'"),
              Rows{"ANNA"});
    EXPECT_EQ(Query(kxtest::kLeftoversQuery), Rows{});

    // The CHECKs call the function's substitute, so the function itself could go.
    EXPECT_EQ(Query("SELECT RDB$VALIDATION_SOURCE FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D_CODE'"),
              Rows{"CHECK (OCTET_LENGTH(VALUE) > 1)"});
    EXPECT_EQ(Query("SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = 'STRLEN'"), Rows{"0"});

    const std::string reportText = kxtest::ReadFile(source_ + ".report.json");
    const nlohmann::json report = nlohmann::json::parse(reportText);
    for (const auto& finding : report["verification"]["findings"]) {
        EXPECT_NE(finding["state"], "changed") << finding.dump();
        EXPECT_NE(finding["state"], "missing") << finding.dump();
        EXPECT_NE(finding["state"], "commented") << finding.dump();
    }
    EXPECT_EQ(report["verification"]["objects"]["domains"]["intended"], 1);
    EXPECT_EQ(report["verification"]["objects"]["check constraints"]["intended"], 1);
    EXPECT_EQ(kxtest::TableDigests(Kit(), source_), kxtest::TableDigests(Kit(), plain));
    const auto differences = kxtest::UnlistedDifferences(kxtest::ExtractMetadata(Kit(), plain),
                                                         kxtest::ExtractMetadata(Kit(), source_), reportText);
    for (const auto& statement : differences) ADD_FAILURE() << statement.text;
}

}  // namespace
