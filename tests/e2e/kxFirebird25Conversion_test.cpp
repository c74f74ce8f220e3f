// Databases made by Firebird 2.0, 2.1 and 2.5, converted by the real program with the real Firebird 2.5 kit
// beside the 3.0 one (no 2.0 or 2.1 kit: the 2.5 kit works on their structures), and compared with a plain
// backup by the 2.5 gbak restored by Firebird 3.0: the same rows table by table, the same generator values,
// the same metadata but for what the report lists. A structure no kit present opens, or a password the kit
// refuses, ends the run before any work; a stop or a full disk on the 2.5 road leaves the source as it was.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/kxText.h"
#include "firebird/kxDatabaseHeader.h"
#include "support/kxDatabaseComparison.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMetadataSchema.h"
#include "support/kxMorvaneRun.h"
#include "support/kxTmpfsMount.h"

namespace {

struct OldDatabase {
    const char* fixture;
    const char* kind;  // for the failure message
};

const OldDatabase kDatabases[] = {
    {"fb20-ods11.0-fbtest20.fdb", "Firebird 2.0, ODS 11.0"},
    {"fb21-ods11.1-fbtest21.fdb", "Firebird 2.1, ODS 11.1"},
    {"fb25-ods11.2-fbtest25.fdb", "Firebird 2.5, ODS 11.2"},
};

class Firebird25ConversionTest : public testing::TestWithParam<OldDatabase> {
protected:
    static void SetUpTestSuite() {
        program_ = std::make_unique<kxtest::MorvaneProgramDirectory>();
        if (kxtest::MissingShared(kxtest::SharedKitPath("fb25")).empty()) {
            kit25_ = kxtest::CopyFirebird25Kit(program_->Path());
        }
    }
    static void TearDownTestSuite() { program_.reset(); }
    void SetUp() override {
        KXTEST_REQUIRE_SHARED(kxtest::SharedKitPath("fb25"));
        KXTEST_REQUIRE_SHARED(kxtest::FixturePath("real"));
    }

    static std::string Kit30() { return program_->KitDirectory(); }
    std::string CopyFixture(const std::string& fixture, const std::string& name) const {
        return kxtest::CopyRealFixture(fixture, work_.File(name));
    }
    // A console run on the source; the 2.5 engine checks SYSDBA against its own security database.
    static kxtest::MorvaneRunOptions ConvertOptions(
        const std::string& source, const std::string& password = kxtest::kFirebird25Password) {
        kxtest::MorvaneRunOptions options = kxtest::UnattendedConversionOptions(source);
        options.environment = {{"MORVANE_PASSWORD", password}};
        return options;
    }
    static kxtest::MorvaneRunResult Convert(const std::string& source,
                                            const std::string& password = kxtest::kFirebird25Password) {
        return program_->Run(ConvertOptions(source, password));
    }
    // A WIN1251 database `name`.fdb that the 2.5 kit's isql makes and fills from the statements (UTF-8).
    std::string MadeBy25(const std::string& name, const std::string& statements) const {
        const std::string source = work_.File(name + ".fdb");
        const std::string script = work_.File(name + ".sql");
        kxtest::WriteFile(script, "SET NAMES UTF8;\nCREATE DATABASE '" + source +
                                      "' DEFAULT CHARACTER SET WIN1251;\n" + statements);
        kxtest::RunFirebird25Tool(kit25_, "isql", {"-q", "-b", "-i", script});
        return source;
    }
    // The converted database's metadata as isql extracts it, a statement a line.
    static std::string ConvertedMetadata(const std::string& converted) {
        std::string metadata;
        for (const auto& statement : kxtest::ExtractMetadata(Kit30(), converted))
            metadata += statement.text + "\n";
        return metadata;
    }
    // The findings of the conversion's report about objects of the kind, by name.
    static std::map<std::string, nlohmann::json> Findings(const std::string& converted,
                                                          const std::string& kind) {
        const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(converted + ".report.json"));
        std::map<std::string, nlohmann::json> findings;
        for (const auto& finding : report["verification"]["findings"]) {
            if (finding["kind"] == kind) findings[finding["name"]] = finding;
        }
        return findings;
    }

    // The state of each object of the kind the conversion's report has a finding on, by name.
    static std::map<std::string, std::string> States(const std::string& converted, const std::string& kind) {
        std::map<std::string, std::string> states;
        for (const auto& [name, finding] : Findings(converted, kind)) states[name] = finding["state"];
        return states;
    }
    // Converts the source, which must succeed, and expects the report to list the object as changed on
    // purpose for the reason; returns the finding (empty when the conversion failed).
    static nlohmann::json ExpectIntendedAfterConversion(const std::string& source, const std::string& kind,
                                                        const std::string& name, const std::string& reason) {
        const kxtest::MorvaneRunResult result = Convert(source);
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
        if (result.exitCode != 0) return nlohmann::json::object();
        const nlohmann::json finding = Findings(source, kind)[name];
        EXPECT_EQ(finding.value("state", ""), "intended") << finding.dump();
        EXPECT_EQ(finding.value("reason", ""), reason);
        return finding;
    }

    // Converts the source and compares the result with a plain backup of `plainSource` (a copy of the same
    // database) by the 2.5 gbak, restored by 3.0.
    void ExpectConvertedLikeThePlainRoad(const std::string& source, const std::string& plainSource) const {
        const std::string original = kxtest::ReadFile(source);
        const kxtest::MorvaneRunResult result = Convert(source);
        ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
        EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source + ".bak")));
        EXPECT_EQ(kxtest::OdsVersion(Kit30(), source), "12.0");
        const std::string reportText = kxtest::ReadFile(source + ".report.json");
        const nlohmann::json report = nlohmann::json::parse(reportText);
        EXPECT_EQ(report["outcome"], "converted");
        EXPECT_TRUE(report["verification"]["passed"].get<bool>());

        const std::string plainBackup = work_.File("plain.gbk");
        kxtest::RunFirebird25Tool(kit25_, "gbak", {"-b", plainSource, plainBackup});
        const std::string plain = work_.File("plain.fdb");
        kxtest::PlainRestore(Kit30(), plainBackup, plain, 0);
        kxtest::ExpectHoldsWhatThePlainRoadHolds(Kit30(), source, plain, reportText);
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    static std::string kit25_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> Firebird25ConversionTest::program_;
std::string Firebird25ConversionTest::kit25_;

TEST_P(Firebird25ConversionTest, ConvertsLikeABackupBy25RestoredBy30) {
    const OldDatabase& database = GetParam();
    SCOPED_TRACE(database.kind);
    const std::string source = CopyFixture(database.fixture, "source.fdb");
    ExpectConvertedLikeThePlainRoad(source, CopyFixture(database.fixture, "plain-source.fdb"));
    // The source asks for no cache of its own: the result gets the proposed one, not the 2.5 kit's 75 pages.
    EXPECT_EQ(kx::ReadDatabaseHeader(source)->pageBuffers, 8192u);
}

INSTANTIATE_TEST_SUITE_P(EachDatabase, Firebird25ConversionTest, testing::ValuesIn(kDatabases),
                         [](const testing::TestParamInfo<OldDatabase>& info) {
                             return kxtest::TestNameOfFile(info.param.fixture);
                         });

// A schema of what old databases hold, made by the 2.5 kit itself: Cyrillic text in procedures, triggers and
// exceptions, a computed field, a view on a view, BLOBs of sub-types 0, 1 and 7 (set through the system
// table).
std::string MadeBy25Script(const std::string& database, int dialect) {
    return "SET SQL DIALECT " + std::to_string(dialect) +
           ";\nSET NAMES UTF8;\n"
           "CREATE DATABASE '" +
           database +
           "' PAGE_SIZE 4096 DEFAULT CHARACTER SET WIN1251;\n"
           "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PRICE NUMERIC(15, 2),"
           " QTY INTEGER, TOTAL COMPUTED BY (PRICE * QTY), NOTE BLOB SUB_TYPE 1, RAW BLOB SUB_TYPE 0,"
           " ODD BLOB SUB_TYPE 0);\n"
           // A sub-type above 1 is the server's own: only its system tables take it.
           "UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 7 WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM"
           " RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'GOODS' AND RDB$FIELD_NAME = 'ODD');\nCOMMIT;\n"
           "CREATE VIEW V_TOTALS AS SELECT ID, NAME, TOTAL FROM GOODS;\n"
           "CREATE VIEW V_DEAR AS SELECT ID, NAME FROM V_TOTALS WHERE TOTAL > 100;\n"
           "CREATE EXCEPTION E_NO_NAME 'Товар без назви';\n"
           "CREATE GENERATOR G_GOODS;\nSET GENERATOR G_GOODS TO 42;\n"
           "SET TERM ^;\n"
           "CREATE PROCEDURE P_NAME (I INTEGER) RETURNS (N VARCHAR(40)) AS BEGIN /* назва товару */"
           " SELECT NAME FROM GOODS WHERE ID = :I INTO :N; IF (N IS NULL) THEN N = 'немає'; SUSPEND; END^\n"
           "CREATE TRIGGER T_GOODS FOR GOODS BEFORE INSERT AS BEGIN IF (NEW.NAME = '') THEN EXCEPTION E_NO_NAME;"
           " IF (NEW.NAME IS NULL) THEN NEW.NAME = 'без назви'; END^\n"
           "SET TERM ;^\n"
           "INSERT INTO GOODS (ID, NAME, PRICE, QTY, NOTE, RAW, ODD) VALUES (1, 'Хліб', 12.50, 10, 'Свіжий, житній',"
           " 'raw bytes', 'odd');\n"
           "INSERT INTO GOODS (ID, PRICE, QTY) VALUES (2, 250.00, 1);\n"
           "INSERT INTO GOODS (ID, NAME, PRICE, QTY, NOTE) VALUES (3, 'Молоко «Селянське»', 31.20, 4, 'Пастеризоване');\n"
           "COMMIT;\n";
}

TEST_F(Firebird25ConversionTest, ADatabaseMadeByThe25KitComesThroughInBothDialects) {
    for (const int dialect : {3, 1}) {
        SCOPED_TRACE(dialect);
        const std::string source = work_.File("made" + std::to_string(dialect) + ".fdb");
        const std::string script = work_.File("made.sql");
        kxtest::WriteFile(script, MadeBy25Script(source, dialect));
        kxtest::RunFirebird25Tool(kit25_, "isql", {"-q", "-b", "-i", script});
        kxtest::RunFirebird25Tool(kit25_, "gfix", {"-buffers", "300", source});
        const std::string plainSource = work_.File("plain-made" + std::to_string(dialect) + ".fdb");
        kxtest::WriteFile(plainSource, kxtest::ReadFile(source));
        ExpectConvertedLikeThePlainRoad(source, plainSource);
        EXPECT_EQ(kxtest::TableRowCounts(Kit30(), source),
                  (std::map<std::string, std::int64_t>{{"GOODS", 3}}));
        EXPECT_EQ(kx::ReadDatabaseHeader(source)->pageBuffers, 300u);
    }
}

TEST_F(Firebird25ConversionTest, NullsInANotNullColumnMadeThroughThe25SystemTablesAreNamedAndEndTheRun) {
    const std::string source = work_.File("nulls.fdb");
    const std::string script = work_.File("nulls.sql");
    kxtest::WriteFile(script,
                      "CREATE DATABASE '" + source +
                          "' PAGE_SIZE 4096;\n"
                          "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER);\nCOMMIT;\n"
                          "INSERT INTO T VALUES (1, 5);\nINSERT INTO T VALUES (2, NULL);\nCOMMIT;\n"
                          "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$RELATION_NAME = 'T' AND"
                          " RDB$FIELD_NAME = 'QTY';\nCOMMIT;\n");
    kxtest::RunFirebird25Tool(kit25_, "isql", {"-q", "-b", "-i", script});
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = Convert(source);
    // Firebird 3.0 would refuse the rows at the restore: the run names the column and ends before the backup.
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find(kx::Format(program_->Text(lsDatabaseNULLCheckMessage), {"QTY", "T"})),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find(program_->Text(lsDatabaseBackupProcess)), std::string::npos);
    EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source)));
    EXPECT_FALSE(std::filesystem::exists(work_.File("nulls_CONVERT_COPY.gdb")));
}

// Untyped BLOBs become text only on evidence: a domain with the columns it serves, and only when their values
// are text; the photo columns of an empty table and a procedure's BLOB parameters stay binary.
TEST_F(Firebird25ConversionTest, BlobsWithoutValuesStayBinaryAndADomainFollowsTheValuesOfAllItsColumns) {
    const std::string source = MadeBy25(
        "blobs",
        "CREATE DOMAIN D_PHOTO AS BLOB SUB_TYPE 0;\nCREATE DOMAIN D_NOTE AS BLOB SUB_TYPE 0;\n"
        "CREATE TABLE PHOTOS (ID INTEGER, PIC D_PHOTO, RAW BLOB SUB_TYPE 0);\n"
        "CREATE TABLE NOTES (ID INTEGER, A D_NOTE, B D_NOTE);\n"
        "INSERT INTO NOTES VALUES (1, 'текст', NULL);\nCOMMIT;\n"
        "SET TERM ^;\nCREATE PROCEDURE P_PHOTO (PIC BLOB SUB_TYPE 0) RETURNS (SHOWN BLOB SUB_TYPE 0) AS\n"
        "BEGIN\n  SHOWN = PIC;\n  SUSPEND;\nEND^\nSET TERM ;^\nCOMMIT;\n");
    const kxtest::MorvaneRunResult result = Convert(source);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    const std::string metadata = ConvertedMetadata(source);
    EXPECT_NE(metadata.find("CREATE DOMAIN D_PHOTO AS BLOB SUB_TYPE 0 "), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("RAW BLOB SUB_TYPE 0 "), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("CREATE DOMAIN D_NOTE AS BLOB SUB_TYPE TEXT "), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("ALTER PROCEDURE P_PHOTO (PIC BLOB) RETURNS (SHOWN BLOB) AS"), std::string::npos)
        << metadata;
}

// An older server kept the semicolon that closed CREATE VIEW in the view's source; a view the conversion
// creates again is stored by Firebird 3.0 without it.
TEST_F(Firebird25ConversionTest, AViewSourceThatLosesItsClosingSemicolonIsListedWithTheReason) {
    const std::string source = MadeBy25("view",
                                        "CREATE TABLE T (ID INTEGER, RAW BLOB SUB_TYPE 0);\n"
                                        "INSERT INTO T VALUES (1, 'text');\nCOMMIT;\n"
                                        "CREATE VIEW V AS SELECT ID FROM T;\nCOMMIT;\n"
                                        "UPDATE RDB$RELATIONS SET RDB$VIEW_SOURCE = RDB$VIEW_SOURCE || ';'"
                                        " WHERE RDB$RELATION_NAME = 'V';\nCOMMIT;\n");
    ExpectIntendedAfterConversion(
        source, "views", "V",
        "the closing semicolon an older server kept in the source, which Firebird 3.0 does not store");
}

// Firebird 3.0 has the collations of older servers: a column keeps its own. Only a collation it lacks (here a
// name the 2.5 catalogue was given by hand) is reset, and the report lists the column with the reason.
TEST_F(Firebird25ConversionTest, ColumnsKeepTheirCollationsUnlessFirebird30LacksThem) {
    const std::string source = MadeBy25("collations",
                                        "CREATE TABLE T (ID INTEGER, CYR VARCHAR(20) COLLATE PXW_CYRL,"
                                        " PDOX VARCHAR(20) CHARACTER SET DOS437 COLLATE PDOX_ASCII,"
                                        " GONE VARCHAR(20) CHARACTER SET ISO8859_1 COLLATE DA_DA);\n"
                                        "INSERT INTO T VALUES (1, 'b', 'b', 'b');\nCOMMIT;\n"
                                        "UPDATE RDB$COLLATIONS SET RDB$COLLATION_NAME = 'OLD_GONE'"
                                        " WHERE RDB$COLLATION_NAME = 'DA_DA';\nCOMMIT;\n");
    const kxtest::MorvaneRunResult result = Convert(source);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    const std::string metadata = ConvertedMetadata(source);
    EXPECT_NE(metadata.find("CYR VARCHAR(20) CHARACTER SET WIN1251 COLLATE PXW_CYRL"), std::string::npos)
        << metadata;
    EXPECT_NE(metadata.find("PDOX VARCHAR(20) CHARACTER SET DOS437 COLLATE PDOX_ASCII"), std::string::npos)
        << metadata;
    EXPECT_NE(metadata.find("GONE VARCHAR(20) CHARACTER SET ISO8859_1)"), std::string::npos) << metadata;
    EXPECT_EQ(States(source, "columns"), (std::map<std::string, std::string>{{"T.GONE", "intended"}}));
}

// A function of the deletion list that CHECKs call goes after the restore, the CHECKs declared again around
// the drop; the others of the list are not held back by it.
TEST_F(Firebird25ConversionTest, AFunctionOfTheDeletionListThatChecksCallIsDroppedWithTheOthers) {
    std::string statements;
    for (const std::string function : {"abs", "sqrt"}) {
        statements += "DECLARE EXTERNAL FUNCTION " + function +
                      " DOUBLE PRECISION RETURNS DOUBLE PRECISION BY VALUE ENTRY_POINT 'IB_UDF_" + function +
                      "' MODULE_NAME 'ib_udf';\n";
    }
    const std::string source =
        MadeBy25("udf", statements +
                            "CREATE DOMAIN D_POS AS DOUBLE PRECISION CHECK (ABS(VALUE) >= 0);\n"
                            "CREATE TABLE T (X D_POS, CONSTRAINT C_ABS CHECK (ABS(X) < 10));\n"
                            "INSERT INTO T VALUES (1);\nCOMMIT;\n");
    const kxtest::MorvaneRunResult result = Convert(source);
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_EQ(States(source, "functions"),
              (std::map<std::string, std::string>{{"ABS", "intended"}, {"SQRT", "intended"}}));
    EXPECT_TRUE(Findings(source, "check constraints").empty());
    EXPECT_TRUE(Findings(source, "domains").empty());
    const std::string metadata = ConvertedMetadata(source);
    EXPECT_EQ(metadata.find("EXTERNAL FUNCTION"), std::string::npos) << metadata;
    EXPECT_NE(metadata.find("CHECK (ABS(X) < 10)"), std::string::npos) << metadata;
}

// A view created again gets the column types Firebird 3.0 derives; an older server's own (given here by hand
// through the 2.5 system tables) differ, and the report lists the view with both.
TEST_F(Firebird25ConversionTest, AViewsColumnTypesDerivedAnewAreListedWithTheReason) {
    const std::string source =
        MadeBy25("viewtypes",
                 "CREATE TABLE T (ID INTEGER, NAME VARCHAR(20));\n"
                 "CREATE VIEW V AS SELECT ID, NAME || '!' AS N FROM T;\nCOMMIT;\n"
                 "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH = 338, RDB$CHARACTER_LENGTH = 338"
                 " WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS"
                 " WHERE RDB$RELATION_NAME = 'V' AND RDB$FIELD_NAME = 'N');\nCOMMIT;\n");
    const nlohmann::json view = ExpectIntendedAfterConversion(
        source, "views", "V", "column types Firebird 3.0 derived anew when it created the view again");
    const std::string detail = view.value("detail", "");
    EXPECT_NE(detail.find("N VARCHAR(338) CHARACTER SET WIN1251 -> "), std::string::npos) << detail;
    EXPECT_NE(detail.find("N VARCHAR(21) CHARACTER SET WIN1251"), std::string::npos) << detail;
}

// Firebird 2.0 kept a parameter's default in the parameter's own domain (put there by hand through the 2.5
// system tables); the procedure declared again keeps it on the parameter, and the report says so.
TEST_F(Firebird25ConversionTest, AParameterDefaultAnOlderServerKeptInItsDomainIsListedWhereItMoved) {
    const std::string source = MadeBy25(
        "defaults",
        "SET TERM ^;\nCREATE PROCEDURE P (A INTEGER = 5) RETURNS (B INTEGER) AS\n"
        "BEGIN\n  B = A;\n  SUSPEND;\nEND^\nSET TERM ;^\nCOMMIT;\n"
        "UPDATE RDB$FIELDS SET RDB$DEFAULT_SOURCE = '= 5' WHERE RDB$FIELD_NAME = (SELECT RDB$FIELD_SOURCE"
        " FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = 'P' AND RDB$PARAMETER_NAME = 'A');\n"
        "UPDATE RDB$PROCEDURE_PARAMETERS SET RDB$DEFAULT_SOURCE = NULL, RDB$DEFAULT_VALUE = NULL;\n"
        "COMMIT;\n");
    ExpectIntendedAfterConversion(
        source, "procedures", "P",
        "parameter defaults an older server kept in the parameters' own domains, now on the parameters");
    EXPECT_EQ(kxtest::QueryRows(Kit30(), source, "SELECT B FROM P"), kxtest::Rows{"5"});
}

// A backup an older kit restores (the 2.5 kit standing in for 2.0) streams from the work kit into the new
// structure, as a database source does; the records checked are those of the first restore.
TEST_F(Firebird25ConversionTest, ABackupAnOlderKitRestoresStreamsIntoTheNewStructure) {
    kxtest::MorvaneProgramDirectory program;
    kxtest::CopyFirebird25Kit(program.Path());
    kxtest::CopyFirebird25Kit(program.Path(), "fb20");
    const std::string backup = kxtest::CopyRealFixture("fb25-gbk9-employee.fbk", work_.File("employee.fbk"));
    const kxtest::MorvaneRunResult result = program.Run(ConvertOptions(backup));
    ASSERT_EQ(result.exitCode, 0) << result.output << result.errors;
    const std::string converted = work_.File("employee_CONVERT_COPY.gdb");
    EXPECT_EQ(kxtest::OdsVersion(program.KitDirectory(), converted), "12.0");
    const nlohmann::json report = nlohmann::json::parse(kxtest::ReadFile(converted + ".report.json"));
    std::vector<std::string> steps;
    for (const auto& step : report["steps"]) steps.push_back(step["name"]);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "backup streamed into the restore"), steps.end())
        << report["steps"].dump();
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "backup"), steps.end()) << report["steps"].dump();
    EXPECT_TRUE(report["verification"]["passed"].get<bool>());
    EXPECT_GT(report["verification"]["rows"]["records"].get<int>(), 0);
}

TEST_F(Firebird25ConversionTest, ADatabaseUnderANonAsciiPathConvertsWithThe25Kit) {
    const std::string folder = work_.File("Бази даних/");
    std::filesystem::create_directory(folder);
    const std::string source = folder + "облік.fdb";
    kxtest::WriteFile(source, kxtest::ReadFile(kxtest::FixturePath("real/fb25-ods11.2-fbtest25.fdb")));
    const std::string original = kxtest::ReadFile(source);
    kxtest::MorvaneRunOptions options = ConvertOptions(source);
    // The locale of a service or a cron job, where nobody chose one.
    options.environment.emplace_back("LC_ALL", "C");
    const kxtest::MorvaneRunResult result = program_->Run(options);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source + ".bak")));
    EXPECT_EQ(kx::ReadDatabaseHeader(source)->odsMajor, 12);
}

TEST_F(Firebird25ConversionTest, AStructureNoKitPresentOpensNamesTheKitItNeedsAndIsLeftUntouched) {
    // Made by a 32-bit Firebird 1.5: the 64-bit 2.5 engine refuses it, and no 1.5 kit is there.
    const std::string source = CopyFixture("fb15-ods10.1-fb152error.fdb", "old.fdb");
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = Convert(source);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, kx::Format(program_->Text(kx::AddedText::KitNeeded),
                                        {source, "10.1", "Firebird 1.5", program_->Path() + "FB/fb15/"}) +
                                 "\n");
    EXPECT_EQ(kxtest::ReadFile(source), original);
    EXPECT_FALSE(std::filesystem::exists(work_.File("old_CONVERT_COPY.gdb")));
    EXPECT_FALSE(std::filesystem::exists(work_.File("old_CONVERT_BACKUP.gbk")));
}

// The 2.5 kit opens sources first, and blames a file shorter than a page, or the password where a server of
// its own opens it, for what is no database at all.
TEST_F(Firebird25ConversionTest, AFileThatIsNoDatabaseIsNamedSoBeforeAnyKitOpensIt) {
    for (const std::string& content : {std::string("hello"), std::string(), std::string(50000, 't')}) {
        SCOPED_TRACE(content.size());
        const std::string text = work_.File("text.fdb");
        kxtest::WriteFile(text, content);
        const kxtest::MorvaneRunResult result = Convert(text);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.errors, program_->Text(lsUnknownDatabaseType) + "\n");
        EXPECT_EQ(kxtest::ReadFile(text), content);
    }
}

// The 2.5 kit opens sources first, and knows no structure of 3.0: its answer about a damaged file of 3.0
// ("found 12.1, support 11.2") would hide what is wrong with it.
TEST_F(Firebird25ConversionTest, ADamagedFileOf30IsReportedBy30) {
    const std::string fixture = kxtest::FixturePath("real/fb30-ods12.0-fbtest30.fdb");
    const auto pageSize = static_cast<std::size_t>(kx::ReadDatabaseHeader(fixture)->pageSize);
    const std::string bytes = kxtest::ReadFile(fixture).substr(0, 10 * pageSize);
    const std::string cut = work_.File("cut.fdb");
    kxtest::WriteFile(cut, bytes);
    const kxtest::MorvaneRunResult result = Convert(cut);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.errors.find("File size is less than expected"), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("support 11.2"), std::string::npos) << result.errors;
    EXPECT_EQ(kxtest::ReadFile(cut), bytes);
}

TEST_F(Firebird25ConversionTest, AFaultOnThe25RoadLeavesTheSourceAndRemovesTheWorkFiles) {
    kxtest::TmpfsMount full(work_.File("full"), "64k");
    if (!full.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    kxtest::WriteFile(work_.File("full/filler"), std::string(64 * 1024, 'f'));
    const struct {
        const char* name;
        std::vector<std::string> switches;
        std::string stopAt;  // the step's line a stop request is sent at; empty: none
    } cases[] = {
        {"a stop during the sweep by the 2.5 gfix", {}, program_->Text(lsDatabaseValidationProcess)},
        {"a stop during the backup by the 2.5 engine", {}, program_->Text(lsDatabaseBackupProcess)},
        {"no room for the backup", {"/BACKUP", work_.File("full/source.gbk")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = CopyFixture("fb25-ods11.2-fbtest25.fdb", "source.fdb");
        const std::string original = kxtest::ReadFile(source);
        kxtest::MorvaneRunOptions options = ConvertOptions(source);
        options.arguments.insert(options.arguments.end(), c.switches.begin(), c.switches.end());
        if (!c.stopAt.empty()) {
            options.interruptWhen = [&](const std::string& output) {
                return output.find(c.stopAt) != std::string::npos;
            };
        }
        const kxtest::MorvaneRunResult result = program_->Run(options);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_TRUE(kxtest::SourceUntouched(original, kxtest::ReadFile(source)));
        EXPECT_FALSE(std::filesystem::exists(source + ".bak"));
        EXPECT_FALSE(std::filesystem::exists(work_.File("source_CONVERT_COPY.gdb")));
        EXPECT_FALSE(std::filesystem::exists(work_.File("source_CONVERT_BACKUP.gbk")));
        EXPECT_FALSE(std::filesystem::exists(work_.File("full/source.gbk")));
    }
}

TEST_F(Firebird25ConversionTest, APasswordThe25KitRefusesIsNamedWithWhereToSetIt) {
    const std::string source = CopyFixture("fb25-ods11.2-fbtest25.fdb", "source.fdb");
    const std::string original = kxtest::ReadFile(source);
    const kxtest::MorvaneRunResult result = Convert(source, "not its password");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors,
              kx::Format(program_->Text(kx::AddedText::KitLoginRefused), {"Firebird 2.5"}) + "\n");
    EXPECT_EQ(kxtest::ReadFile(source), original);
}

}  // namespace
