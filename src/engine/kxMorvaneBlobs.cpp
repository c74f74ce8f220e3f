// The conversion of every BLOB column of the user tables into a text BLOB, each column kept at its place.
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "engine/kxFbStatement.h"
#include "engine/kxMorvaneRepairs.h"
#include "engine/kxSqlNames.h"
#include "engine/kxText.h"

namespace {

constexpr const char* kBlobConversionLine = "Конвертація BLOB-полів";
constexpr const char* kBlobColumnsSql =
    "SELECT r.RDB$RELATION_NAME AS TNAME, r.RDB$FIELD_NAME AS FNAME, \r\n"
    "  d.RDB$FIELD_TYPE AS FTYPE \r\n"
    "FROM RDB$RELATION_FIELDS r \r\n"
    "LEFT JOIN RDB$FIELDS d ON ((d.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE) AND \r\n"
    "  (d.RDB$FIELD_TYPE = 261)) \r\n"
    "WHERE (r.RDB$SYSTEM_FLAG = 0) AND (d.RDB$FIELD_NAME IS NOT NULL) AND \r\n"
    "      (UPPER(r.RDB$RELATION_NAME) <> 'CNV$DATA')";
constexpr const char* kDefaultCharsetSql =
    "SELECT COALESCE(c.RDB$CHARACTER_SET_ID, 0) AS CSID FROM RDB$DATABASE b "
    "LEFT JOIN RDB$CHARACTER_SETS c ON (c.RDB$CHARACTER_SET_NAME = b.RDB$CHARACTER_SET_NAME)";
// PLACE counts the columns before this one, so that a gap left by a dropped column does not count.
constexpr const char* kBlobColumnSql =
    "SELECT (SELECT COUNT(*) FROM RDB$RELATION_FIELDS o "
    "WHERE (o.RDB$RELATION_NAME = r.RDB$RELATION_NAME) AND (o.RDB$FIELD_POSITION < r.RDB$FIELD_POSITION)) "
    "AS PLACE, d.RDB$FIELD_SUB_TYPE AS SUBTYPE, COALESCE(d.RDB$CHARACTER_SET_ID, 0) AS CSID, "
    "COALESCE(r.RDB$COLLATION_ID, d.RDB$COLLATION_ID, 0) AS COLL, "
    "COALESCE(r.RDB$NULL_FLAG, 0) + COALESCE(d.RDB$NULL_FLAG, 0) AS NOTNULL "
    "FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS d ON (d.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE) "
    "WHERE (r.RDB$RELATION_NAME = :TNAME) AND (r.RDB$FIELD_NAME = :FNAME)";

struct BlobColumn {
    std::string Table;
    std::string Field;
};

// The whole list is read before the first change, so that every column is converted once and the columns
// the pass creates are never listed.
std::vector<BlobColumn> ReadBlobColumns(kx::fb::Statement& list) {
    list.SetSQL(kBlobColumnsSql);
    std::vector<BlobColumn> columns;
    for (list.Execute(); !list.Eof(); list.Next()) {
        columns.push_back({kx::StoredName(list.FieldByName("TNAME").AsText()),
                           kx::StoredName(list.FieldByName("FNAME").AsText())});
    }
    list.Close();
    return columns;
}

std::int64_t ReadDefaultCharsetId(kx::fb::Statement& query) {
    query.SetSQL(kDefaultCharsetSql);
    query.Execute();
    const std::int64_t id = query.Eof() ? 0 : query.FieldByName("CSID").AsInteger();
    query.Close();
    return id;
}

// What the conversion needs to know of one column as it is now.
struct BlobColumnState {
    std::int64_t Place = 0;  // columns before it
    bool Finished = false;   // already a nullable text BLOB of the default character set and collation
};

BlobColumnState ReadBlobColumnState(kx::fb::Statement& query, const BlobColumn& column,
                                    std::int64_t defaultCharsetId) {
    query.SetSQL(kBlobColumnSql);
    query.ParamByName("TNAME").SetText(column.Table);
    query.ParamByName("FNAME").SetText(column.Field);
    query.Execute();
    if (query.Eof()) {
        throw std::runtime_error("BLOB column " + column.Table + "." + column.Field + " not found");
    }
    BlobColumnState state;
    state.Place = query.FieldByName("PLACE").AsInteger();
    state.Finished = query.FieldByName("SUBTYPE").AsInteger() == 1 &&
                     query.FieldByName("CSID").AsInteger() == defaultCharsetId &&
                     query.FieldByName("COLL").AsInteger() == 0 &&
                     query.FieldByName("NOTNULL").AsInteger() == 0;
    query.Close();
    return state;
}

// Add a text column, copy, drop the old one, give the new one the old name and place.
void RewriteBlobColumn(TkxMorvane& engine, kx::fb::Statement& change, const BlobColumn& column,
                       std::int64_t place) {
    const int dialect = engine.GetSqlDialect();
    const std::string table = kx::QuoteIdentifier(column.Table, dialect);
    const std::string field = kx::QuoteIdentifier(column.Field, dialect);
    const std::string temporary = kx::QuoteIdentifier(column.Field + "_TEMP", dialect);
    const std::vector<std::string> statements = {
        kx::Format("ALTER TABLE %s ADD %s BLOB SUB_TYPE TEXT", {table, temporary}),
        kx::Format("UPDATE %s SET %s = %s WHERE %s IS NOT NULL", {table, temporary, field, field}),
        kx::Format("ALTER TABLE %s DROP %s", {table, field}),
        kx::Format("ALTER TABLE %s ALTER COLUMN %s TO %s", {table, temporary, field}),
        kx::Format("ALTER TABLE %s ALTER COLUMN %s POSITION %d", {table, field, place + 1}),
    };
    for (const std::string& sql : statements) ExecuteAndCommit(engine, change, sql);
}

}  // namespace

void ConvertBlobColumns(TkxMorvane& engine, TkxBlobRewrite rewrite) {
    kx::fb::Statement query(engine.Database(), engine.ReadTransaction());
    kx::fb::Statement change(engine.Database(), engine.WriteTransaction());
    engine.Message(kBlobConversionLine);
    const std::vector<BlobColumn> columns = ReadBlobColumns(query);
    const std::int64_t defaultCharsetId = ReadDefaultCharsetId(query);
    for (const BlobColumn& column : columns) {
        engine.PlainMessage(column.Table + " - " + column.Field);
        try {
            const BlobColumnState state = ReadBlobColumnState(query, column, defaultCharsetId);
            if (state.Finished && rewrite == TkxBlobRewrite::SkipFinishedColumns) continue;
            RewriteBlobColumn(engine, change, column, state.Place);
        } catch (const std::exception&) {
            RollbackWriteTransaction(engine);
            throw;
        }
    }
}

void TkxMorvane::ConvertBlobFields() { ConvertBlobColumns(*this, TkxBlobRewrite::SkipFinishedColumns); }
