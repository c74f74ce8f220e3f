// The data repairs on real embedded Firebird 3.0 databases: the NULL check with its question and the
// collation reset, the work table, and the BLOB conversion.
#include "engine/detail/kxMorvaneRepairs.h"
#include "base/kxAddedTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/kxUserInteraction.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"
#include "support/kxFirebirdKit.h"
#include "support/kxProgramDirectory.h"
#include "support/kxTestSupport.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

class ScriptedAnswer : public kx::UserInteraction {
public:
    bool yes = false;
    std::vector<std::string> questions;

    void ShowWarning(const std::string&) override {}
    bool AskYesNo(const std::string& question) override {
        questions.push_back(question);
        return yes;
    }
};

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

// Time-stamped lines with their time replaced, so that whole logs can be compared.
std::string Stamped(const std::string& text) { return "<time>: " + text; }

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// A program directory with the 3.0 kit, and under the 2.5 kit's name a copy of it, which is a 3.0 server all
// the same.
class RepairsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = new kxtest::ScopedProgramDirectory;
        const std::string kit = kxtest::MakeFirebirdKit(program_->Path());
        std::filesystem::copy(
            kit, program_->File("FB/fb25"),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }
    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
    }
    void SetUp() override { kx::SetUserInteraction(&answer_); }
    void TearDown() override { kx::SetUserInteraction(nullptr); }

    // Made with a client of its own before the engine loads its kit: one client library at a time. Every
    // statement runs in a transaction of its own.
    static std::string CreateDatabase(const std::string& name, const std::vector<std::string>& statements) {
        const std::string path = program_->File(name);
        std::filesystem::remove(path);
        auto client = kxtest::LoadFirebirdClient(program_->File("FB/fb30/"));
        kx::fb::Connection connection(*client);
        connection.Create(path, kxtest::EmbeddedOptions("WIN1251"), 4096, "WIN1251");
        for (const std::string& sql : statements) kx::fb::ExecuteInOwnTransaction(connection, sql);
        connection.Close();
        return path;
    }

    // STOCK.QTY holds two NULLs, "old stock"."unit" one, CLEAN none.
    static std::string CopyNullsFixture() {
        const std::string path = program_->File("nulls.fdb");
        std::filesystem::copy_file(kxtest::FixturePath("made/nulls-in-not-null.fdb"), path,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        return path;
    }

    std::unique_ptr<TkxMorvane> Engine(const std::string& path, TkxServerKind kind = skFirebird30) {
        auto engine = std::make_unique<TkxMorvane>();
        engine->ServerKind = kind;
        engine->ConnectionInformation.CharacterSet = "WIN1251";
        engine->SetDatabaseName(path);
        engine->OnMessage = [this](const std::string& line) {
            static const std::regex time("^\\d\\d:\\d\\d:\\d\\d: ");
            log_.push_back(
                std::regex_replace(line, time, "<time>: ", std::regex_constants::format_first_only));
        };
        return engine;
    }

    static Rows Query(TkxMorvane& engine, const std::string& sql) {
        kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
        query.SetSQL(sql);
        Rows rows;
        for (query.Execute(); !query.Eof(); query.Next()) {
            rows.emplace_back();
            for (int i = 0; i < query.FieldCount(); ++i) {
                rows.back().push_back(kx::Trim(query.Field(i).AsText()));
            }
        }
        return rows;
    }

    static void Execute(TkxMorvane& engine, const std::string& sql) {
        kx::fb::Statement statement(engine.Database(), engine.WriteTransaction());
        kx::ExecuteAndCommit(engine, statement, sql);
    }

    static bool Exists(TkxMorvane& engine, const std::string& systemTable, const std::string& nameColumn,
                       const std::string& name) {
        return !Query(engine, "SELECT 1 FROM " + systemTable + " WHERE " + nameColumn + " = '" + name + "'")
                    .empty();
    }

    static kxtest::ScopedProgramDirectory* program_;
    ScriptedAnswer answer_;
    std::vector<std::string> log_;
};

kxtest::ScopedProgramDirectory* RepairsTest::program_ = nullptr;

// ---- NULL check and collation reset

std::string NullLine(const std::string& field, const std::string& table) {
    return kx::Format(Text(lsDatabaseNULLCheckMessage), {field, table});
}

TEST_F(RepairsTest, WithoutNullsOnlyTheStepLineIsLogged) {
    const std::string path = CreateDatabase(
        "clean.fdb",
        {"CREATE TABLE GOODS (ID INTEGER NOT NULL, NAME VARCHAR(20) CHARACTER SET WIN1251 NOT NULL "
         "COLLATE PXW_CYRL)",
         "INSERT INTO GOODS VALUES (1, 'Чай')"});
    auto engine = Engine(path);
    engine->CheckDatabaseData();
    // Firebird 3.0 has every collation a structure of its own holds: the reset says nothing.
    EXPECT_EQ(log_, std::vector<std::string>{Stamped(Text(lsDatabaseNULLCheckProcess))});
    EXPECT_TRUE(answer_.questions.empty());
    EXPECT_FALSE(engine->IsConnected());
    // Skipped on 3.0: the column keeps its collation.
    engine->Connect();
    EXPECT_EQ(
        Query(*engine, "SELECT RDB$COLLATION_ID FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME = 'NAME'"),
        Rows{{"1"}});
}

TEST_F(RepairsTest, NullsInTwoTablesAskOnceAndStopTheConversion) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("made"));
    const std::string stock = NullLine("QTY", "STOCK");
    const std::string oldStock = NullLine("unit", "old stock");
    const struct {
        bool yes;
        std::vector<std::string> log;
    } cases[] = {
        // Yes: the check goes on to the end, logs the quoted table too, and stops then.
        {true, {Stamped(Text(lsDatabaseNULLCheckProcess)), stock, oldStock}},
        // No: it stops at once.
        {false, {Stamped(Text(lsDatabaseNULLCheckProcess)), stock}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.yes ? "yes" : "no");
        log_.clear();
        answer_ = ScriptedAnswer{};
        answer_.yes = c.yes;
        auto engine = Engine(CopyNullsFixture());
        EXPECT_EQ(kxtest::MessageOfThrown<EkxInterruptConvertProcess>([&] { engine->CheckDatabaseData(); }),
                  Text(lsDatabaseNULLCheckProcessError));
        EXPECT_EQ(log_, c.log);
        EXPECT_EQ(answer_.questions,
                  std::vector<std::string>{stock + "\r\n" + Text(lsContinueCheckingQuestion)});
        EXPECT_FALSE(engine->IsConnected());
    }
}

TEST_F(RepairsTest, OneScanPerTableFindsWhatAProbePerColumnFinds) {
    KXTEST_REQUIRE_SHARED(kxtest::FixturePath("made"));
    auto engine = Engine(CopyNullsFixture());
    engine->Connect();
    const std::vector<kx::NotNullColumn> columns = kx::ReadNotNullColumns(*engine);
    std::set<std::string> tables;
    for (const auto& column : columns) tables.insert(column.Table);
    kx::NullProbe perColumn(*engine);
    kx::NullProbe perTable(*engine);
    kx::NullFinder finder(perTable, columns);
    std::vector<std::string> found;
    for (const auto& column : columns) {
        SCOPED_TRACE(column.Table + "." + column.Field);
        const bool hasNulls = perColumn.ColumnHasNulls(column);
        EXPECT_EQ(finder.ColumnHasNulls(column), hasNulls);
        if (hasNulls) found.push_back(column.Table + "." + column.Field);
    }
    EXPECT_EQ(found, (std::vector<std::string>{"STOCK.QTY", "old stock.unit"}));
    EXPECT_EQ(perColumn.Scans(), static_cast<int>(columns.size()));
    // Each of the two tables with NULLs has two NOT NULL columns, probed one by one after its scan.
    EXPECT_EQ(perTable.Scans(), static_cast<int>(tables.size()) + 4);
    EXPECT_LT(perTable.Scans(), perColumn.Scans());
}

TEST_F(RepairsTest, OlderKitsRunTheCollationResetAndReportItsFailure) {
    // The 2.5 kit here is a copy of the 3.0 one, so the reset runs and a 3.0 server refuses it as soon as a
    // column matches; what it does on a real 2.5 server cannot be run on this machine.
    const std::string withoutMatch =
        CreateDatabase("reset-none.fdb", {"CREATE TABLE A (ID INTEGER NOT NULL)"});
    auto engine = Engine(withoutMatch, skFirebird25);
    engine->CheckDatabaseData();
    EXPECT_EQ(log_, std::vector<std::string>{Stamped(Text(lsDatabaseNULLCheckProcess))});
    engine.reset();

    log_.clear();
    const std::string withMatch = CreateDatabase(
        "reset-match.fdb", {"CREATE TABLE A (NAME VARCHAR(20) CHARACTER SET WIN1251 COLLATE PXW_CYRL)"});
    engine = Engine(withMatch, skFirebird25);
    try {
        engine->CheckDatabaseData();
        FAIL() << "a 3.0 server took a write to a system table";
    } catch (const EkxInterruptConvertProcess&) {
        FAIL() << "a failed reset is not a stop by the user";
    } catch (const std::runtime_error& e) {
        const std::string prefix = Text(lsDatabaseNULLCheckProcessError) + "\r\n  ";
        EXPECT_TRUE(std::string(e.what()).starts_with(prefix)) << e.what();
        EXPECT_NE(std::string(e.what()).find("not allowed for system table RDB$RELATION_FIELDS"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(log_, std::vector<std::string>{Stamped(Text(lsDatabaseNULLCheckProcess))});
    EXPECT_FALSE(engine->IsConnected());
}

// ---- Work table

TEST_F(RepairsTest, TheWorkTableNumbersItsRowsAndIsDroppedWithGeneratorAndTrigger) {
    auto engine = Engine(CreateDatabase("work.fdb", {}));
    engine->Connect();
    EXPECT_FALSE(engine->WorkTableExists());
    engine->CreateWorkTable();
    EXPECT_TRUE(engine->WorkTableExists());
    Execute(*engine, "INSERT INTO CNV$DATA (cnv$obj_type, cnv$name) VALUES ('V', 'V1')");
    Execute(*engine, "INSERT INTO CNV$DATA (cnv$obj_type, cnv$name) VALUES ('F', 'F1')");
    EXPECT_EQ(Query(*engine, "SELECT cnv$id, cnv$name FROM CNV$DATA ORDER BY cnv$id"),
              (Rows{{"1", "V1"}, {"2", "F1"}}));

    // As in a conversion, the drop comes on a connection of its own: a table this one has read is in use.
    engine->Disconnect();
    engine->Connect();
    engine->DropWorkTable();
    EXPECT_FALSE(engine->WorkTableExists());
    EXPECT_FALSE(Exists(*engine, "RDB$GENERATORS", "RDB$GENERATOR_NAME", "CNV$G_ID"));
    EXPECT_FALSE(Exists(*engine, "RDB$TRIGGERS", "RDB$TRIGGER_NAME", "CNV$BI_DATA"));
}

TEST_F(RepairsTest, AWorkTableOfAnyLetterCaseIsLeftAsItIs) {
    for (const std::string name : {"CNV$DATA", "\"cnv$data\"", "\"Cnv$Data\""}) {
        SCOPED_TRACE(name);
        auto engine = Engine(CreateDatabase("old-work.fdb", {"CREATE TABLE " + name + " (X INTEGER)"}));
        engine->Connect();
        EXPECT_TRUE(engine->WorkTableExists());
        engine->CreateWorkTable();
        EXPECT_FALSE(Exists(*engine, "RDB$GENERATORS", "RDB$GENERATOR_NAME", "CNV$G_ID"));
        EXPECT_EQ(Query(*engine,
                        "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING 'CNV$' OR "
                        "RDB$RELATION_NAME STARTING 'cnv$' OR RDB$RELATION_NAME STARTING 'Cnv$'"),
                  Rows{{"1"}});
    }
}

TEST_F(RepairsTest, DroppingAWorkTableWithoutItsTriggerIsSilentAndKeepsTableAndGenerator) {
    auto engine = Engine(CreateDatabase(
        "no-trigger.fdb", {"CREATE TABLE CNV$DATA (cnv$id INTEGER)", "CREATE GENERATOR CNV$G_ID"}));
    engine->Connect();
    EXPECT_NO_THROW(engine->DropWorkTable());
    EXPECT_TRUE(log_.empty());
    EXPECT_TRUE(engine->WorkTableExists());
    EXPECT_TRUE(Exists(*engine, "RDB$GENERATORS", "RDB$GENERATOR_NAME", "CNV$G_ID"));
}

// ---- BLOB conversion

const std::string kBlobConversionLine = kx::GetAddedText(kx::AddedText::BlobConversion);

struct ColumnState {
    std::string source;  // the column's domain
    std::string subType;
    std::string charset;
    std::string notNull;
};

// The columns of a table in their order.
std::vector<std::string> ColumnOrder(TkxMorvane& engine, const std::string& table) {
    std::vector<std::string> names;
    kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
    query.SetSQL(
        "SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :t "
        "ORDER BY RDB$FIELD_POSITION");
    query.ParamByName("t").SetText(table);
    for (query.Execute(); !query.Eof(); query.Next())
        names.push_back(kx::StoredName(query.Field(0).AsText()));
    return names;
}

ColumnState StateOf(TkxMorvane& engine, const std::string& table, const std::string& field) {
    kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
    query.SetSQL(
        "SELECT r.RDB$FIELD_SOURCE, d.RDB$FIELD_SUB_TYPE, c.RDB$CHARACTER_SET_NAME, "
        "COALESCE(r.RDB$NULL_FLAG, 0) + COALESCE(d.RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS r "
        "JOIN RDB$FIELDS d ON d.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE LEFT JOIN RDB$CHARACTER_SETS c ON "
        "c.RDB$CHARACTER_SET_ID = d.RDB$CHARACTER_SET_ID WHERE r.RDB$RELATION_NAME = :t AND "
        "r.RDB$FIELD_NAME = :f");
    query.ParamByName("t").SetText(table);
    query.ParamByName("f").SetText(field);
    query.Execute();
    if (query.Eof()) return {};
    return {kx::Trim(query.Field(0).AsText()), query.Field(1).AsText(), kx::Trim(query.Field(2).AsText()),
            query.Field(3).AsText()};
}

// The bytes of a column by ID; NULL reads as "<null>".
std::vector<std::string> ColumnBytes(TkxMorvane& engine, const std::string& table, const std::string& field) {
    const int dialect = engine.GetSqlDialect();
    kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
    query.SetSQL("SELECT " + kx::QuoteIdentifier(field, dialect) + " FROM " +
                 kx::QuoteIdentifier(table, dialect) + " ORDER BY ID");
    std::vector<std::string> values;
    for (query.Execute(); !query.Eof(); query.Next()) {
        values.push_back(query.Field(0).IsNull() ? "<null>" : query.Field(0).AsBytes());
    }
    return values;
}

TEST_F(RepairsTest, UntypedBlobColumnsHoldingTextBecomeTextBlobsAtTheirPlaceWithTheirBytes) {
    const std::string cyrillic = "Съешь же ещё этих мягких французских булок, да выпей чаю";
    const std::string text = kx::Utf8ToCp1251(cyrillic);
    // Plain names, and names that need quotation marks.
    const struct {
        std::string table, field;
    } tables[] = {{"T", "NOTES"}, {"t lower", "notes"}, {"ТОВАРЫ", "Опис"}};
    std::vector<std::string> statements;
    for (const auto& t : tables) {
        const std::string table = kx::QuoteIdentifier(t.table, 3);
        statements.push_back("CREATE TABLE " + table + " (ID INTEGER NOT NULL, " +
                             kx::QuoteIdentifier(t.field, 3) +
                             " BLOB SUB_TYPE 0 SEGMENT SIZE 400, TAIL VARCHAR(10))");
        statements.push_back("INSERT INTO " + table + " VALUES (1, x'" + Hex(text) + "', 'a')");
        statements.push_back("INSERT INTO " + table + " VALUES (2, NULL, 'b')");
    }
    auto engine = Engine(CreateDatabase("blobs.fdb", statements));
    engine->Connect();
    engine->ConvertBlobFields();

    std::vector<std::string> expectedLog{Stamped(kBlobConversionLine)};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        expectedLog.push_back(t.table + " - " + t.field);
        EXPECT_EQ(ColumnOrder(*engine, t.table), (std::vector<std::string>{"ID", t.field, "TAIL"}));
        const ColumnState state = StateOf(*engine, t.table, t.field);
        EXPECT_EQ(state.subType, "1");
        EXPECT_EQ(state.charset, "WIN1251");
        EXPECT_EQ(ColumnBytes(*engine, t.table, t.field), (std::vector<std::string>{text, "<null>"}));
        EXPECT_EQ(ColumnBytes(*engine, t.table, "TAIL"), (std::vector<std::string>{"a", "b"}));
    }
    EXPECT_EQ(log_, expectedLog);
    EXPECT_EQ(Query(*engine, "SELECT NOTES FROM T WHERE ID = 1"), Rows{{cyrillic}});
    EXPECT_EQ(Query(*engine,
                    "SELECT RDB$SEGMENT_LENGTH FROM RDB$FIELDS f JOIN RDB$RELATION_FIELDS r ON "
                    "r.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME WHERE r.RDB$FIELD_NAME = 'NOTES'"),
              Rows{{"400"}});
}

TEST_F(RepairsTest, WhatTheConversionCannotKeepWholeStaysBinary) {
    const std::string binary = AllByteValues();
    const struct {
        const char* field;
        const char* type;
        const char* value;  // as SQL
        const char* subTypeAfter;
        bool listed;              // named in the log
        const char* reasonStart;  // the log line under its name; empty when none
    } columns[] = {
        {"BINARY_CONTENT", "BLOB SUB_TYPE 0", "x'00FF98'", "0", true, "  "},
        {"IN_DOMAIN", "DBLOB", "'Чай'", "0", true, "  "},
        {"VIEWED", "BLOB SUB_TYPE 0", "'Чай'", "0", true, "  "},
        {"KEPT_RULES", "BLOB SUB_TYPE 0 DEFAULT 'нет' NOT NULL", "'Чай'", "1", true, ""},
        {"USER_TYPED", "BLOB SUB_TYPE -1", "NULL", "-1", false, ""},
        {"UTF8_TEXT", "BLOB SUB_TYPE TEXT CHARACTER SET UTF8", "'Чай'", "1", false, ""},
        // No values are no evidence of text: a photo column of an empty table stays binary.
        {"NO_VALUES", "BLOB SUB_TYPE 0", "NULL", "0", true, "  "},
    };
    std::string create = "CREATE TABLE B (ID INTEGER";
    std::string insert = "INSERT INTO B VALUES (1";
    for (const auto& c : columns) {
        create += std::string(", ") + c.field + " " + c.type;
        insert += std::string(", ") + c.value;
    }
    auto engine = Engine(CreateDatabase("kept.fdb", {"CREATE DOMAIN DBLOB AS BLOB SUB_TYPE 0", create + ")",
                                                     insert + ")", "CREATE VIEW V AS SELECT VIEWED FROM B"}));
    engine->Connect();
    std::vector<std::string> bytesBefore;
    for (const auto& c : columns) bytesBefore.push_back(ColumnBytes(*engine, "B", c.field).front());
    engine->ConvertBlobFields();

    std::vector<std::string> order{"ID"};
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        const auto& c = columns[i];
        SCOPED_TRACE(c.field);
        order.push_back(c.field);
        EXPECT_EQ(StateOf(*engine, "B", c.field).subType, c.subTypeAfter);
        EXPECT_EQ(ColumnBytes(*engine, "B", c.field).front(), bytesBefore[i]);
        const auto named = std::find(log_.begin(), log_.end(), std::string("B - ") + c.field);
        EXPECT_EQ(named != log_.end(), c.listed);
        if (named == log_.end() || *c.reasonStart == '\0') continue;
        ASSERT_NE(named + 1, log_.end());
        EXPECT_TRUE((named + 1)->starts_with(c.reasonStart)) << *(named + 1);
    }
    EXPECT_EQ(ColumnOrder(*engine, "B"), order);
    // The converted column kept its NOT NULL and its default.
    EXPECT_EQ(StateOf(*engine, "B", "KEPT_RULES").notNull, "1");
    Execute(*engine, "INSERT INTO B (ID) VALUES (2)");
    EXPECT_EQ(Query(*engine, "SELECT KEPT_RULES FROM B WHERE ID = 2"), Rows{{"нет"}});
    EXPECT_EQ(Query(*engine, "SELECT COUNT(*) FROM V"), Rows{{"2"}});
}

TEST_F(RepairsTest, ATakenTemporaryNameFailsWithTheServersMessageAndLeavesTheTable) {
    auto engine = Engine(
        CreateDatabase("taken.fdb", {"CREATE TABLE T (ID INTEGER, NOTES BLOB SUB_TYPE 0, NOTES_TEMP INTEGER)",
                                     "INSERT INTO T VALUES (1, 'text', 7)"}));
    engine->Connect();
    const ColumnState before = StateOf(*engine, "T", "NOTES");
    const std::string message =
        kxtest::MessageOfThrown<kx::fb::ServerError>([&] { engine->ConvertBlobFields(); });
    EXPECT_NE(message.find("NOTES_TEMP"), std::string::npos) << message;
    EXPECT_FALSE(engine->WriteTransaction().InTransaction());
    const ColumnState after = StateOf(*engine, "T", "NOTES");
    EXPECT_EQ(after.source, before.source);
    EXPECT_EQ(after.subType, "0");
    EXPECT_EQ(ColumnOrder(*engine, "T"), (std::vector<std::string>{"ID", "NOTES", "NOTES_TEMP"}));
    EXPECT_EQ(ColumnBytes(*engine, "T", "NOTES"), std::vector<std::string>{"text"});
}

}  // namespace
