// The conversion of untyped BLOB columns that hold text into text BLOBs. BLOBs typed as anything else (text
// already, pictures, user sub-types) stay as they are, and so does an untyped column whose content is no text
// of the database's character set. A converted column keeps its name, place, NOT NULL, default, domain and
// whatever depends on it: on structures whose system tables can be written its sub-type changes in place;
// on Firebird 3.0 a column that a rewrite could not keep whole stays binary.
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/detail/kxMorvaneRepairs.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"

namespace {

// Every untyped BLOB column of the user tables, with what a conversion must keep of it.
constexpr const char* kUntypedBlobColumnsSql =
    R"(SELECT r.RDB$RELATION_NAME AS TNAME, r.RDB$FIELD_NAME AS FNAME, r.RDB$FIELD_SOURCE AS DOMAIN_NAME,
              COALESCE(r.RDB$NULL_FLAG, 0) AS NOTNULL, r.RDB$DEFAULT_SOURCE AS DEFSOURCE,
              d.RDB$SEGMENT_LENGTH AS SEGLENGTH,
              (SELECT COUNT(*) FROM RDB$RELATION_FIELDS o
               WHERE (o.RDB$RELATION_NAME = r.RDB$RELATION_NAME)
                 AND (o.RDB$FIELD_POSITION < r.RDB$FIELD_POSITION)) AS PLACE,
              (SELECT COUNT(*) FROM RDB$DEPENDENCIES dep
               WHERE dep.RDB$DEPENDED_ON_NAME = r.RDB$RELATION_NAME
                 AND dep.RDB$FIELD_NAME = r.RDB$FIELD_NAME) AS DEPENDENTS
       FROM RDB$RELATION_FIELDS r
         JOIN RDB$FIELDS d ON d.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE
         JOIN RDB$RELATIONS t ON t.RDB$RELATION_NAME = r.RDB$RELATION_NAME
       WHERE d.RDB$FIELD_TYPE = 261 AND COALESCE(d.RDB$FIELD_SUB_TYPE, 0) = 0
         AND COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND t.RDB$VIEW_BLR IS NULL
         AND r.RDB$RELATION_NAME <> 'CNV$DATA'
       ORDER BY r.RDB$RELATION_NAME, r.RDB$FIELD_POSITION)";
constexpr const char* kDefaultCharsetSql =
    R"(SELECT COALESCE(c.RDB$CHARACTER_SET_ID, 0) AS CSID, c.RDB$CHARACTER_SET_NAME AS CSNAME
       FROM RDB$DATABASE b
         LEFT JOIN RDB$CHARACTER_SETS c ON (c.RDB$CHARACTER_SET_NAME = b.RDB$CHARACTER_SET_NAME))";
// The in-place change where system tables can be written: the data stays, the sub-type changes.
constexpr const char* kMakeTextInPlaceSql =
    R"(UPDATE RDB$FIELDS
       SET RDB$FIELD_SUB_TYPE = 1, RDB$CHARACTER_SET_ID = :csid
       WHERE RDB$FIELD_NAME = :domain)";

struct BlobColumn {
    std::string Table;
    std::string Field;
    std::string Domain;
    bool NotNull = false;
    std::string Default;  // "DEFAULT ..." as declared; empty when none
    std::int64_t Place = 0;
    std::int64_t Dependents = 0;
    std::int64_t SegmentLength = 0;
};

struct DatabaseCharset {
    std::int64_t Id = 0;
    std::string Name;
};

// The whole list is read before the first change, so that every column is seen once and the columns a
// rewrite creates are never listed.
std::vector<BlobColumn> ReadUntypedBlobColumns(kx::fb::Statement& query) {
    query.SetSQL(kUntypedBlobColumnsSql);
    std::vector<BlobColumn> columns;
    for (query.Execute(); !query.Eof(); query.Next()) {
        columns.push_back(
            {kx::StoredName(query.FieldByName("TNAME").AsText()),
             kx::StoredName(query.FieldByName("FNAME").AsText()),
             kx::StoredName(query.FieldByName("DOMAIN_NAME").AsText()),
             query.FieldByName("NOTNULL").AsInteger() != 0, kx::Trim(query.FieldByName("DEFSOURCE").AsText()),
             query.FieldByName("PLACE").AsInteger(), query.FieldByName("DEPENDENTS").AsInteger(),
             query.FieldByName("SEGLENGTH").AsInteger()});
    }
    query.Close();
    return columns;
}

DatabaseCharset ReadDatabaseCharset(kx::fb::Statement& query) {
    query.SetSQL(kDefaultCharsetSql);
    query.Execute();
    DatabaseCharset charset;
    if (!query.Eof()) {
        charset = {query.FieldByName("CSID").AsInteger(), kx::Trim(query.FieldByName("CSNAME").AsText())};
    }
    query.Close();
    return charset;
}

// Whether bytes are text of the character set: no NUL, and nothing the set leaves undefined.
bool IsText(const std::string& bytes, const std::string& characterSet) {
    if (bytes.find('\0') != std::string::npos) return false;
    if (characterSet == "UTF8" || characterSet == "UNICODE_FSS") return kx::IsValidUtf8(bytes);
    if (characterSet == "WIN1251") return bytes.find('\x98') == std::string::npos;
    return true;
}

// What a column's values say of it: no values say nothing.
enum class Content { None, Text, Binary };

Content ContentOf(TkxMorvane& engine, kx::fb::Statement& query, const BlobColumn& column,
                  const std::string& characterSet) {
    Content content = Content::None;
    kx::VisitColumnValues(engine.GetSqlDialect(), query, column.Table, column.Field,
                          [&](const std::string& bytes) {
                              content = IsText(bytes, characterSet) ? Content::Text : Content::Binary;
                              return content != Content::Binary;
                          });
    return content;
}

// A domain shared by several columns speaks for all of them: binary when one holds binary content, text when
// one holds text and none binary.
Content Combined(Content domain, Content column) {
    if (domain == Content::Binary || column == Content::Binary) return Content::Binary;
    return domain == Content::Text || column == Content::Text ? Content::Text : Content::None;
}

// Add a text column, copy, drop the old one, give the new one the old name, place, default and NOT NULL.
void RewriteBlobColumn(TkxMorvane& engine, kx::fb::Statement& change, const BlobColumn& column,
                       const std::string& characterSet) {
    const int dialect = engine.GetSqlDialect();
    const std::string table = kx::QuoteIdentifier(column.Table, dialect);
    const std::string field = kx::QuoteIdentifier(column.Field, dialect);
    const std::string temporary = kx::QuoteIdentifier(column.Field + "_TEMP", dialect);
    std::vector<std::string> statements = {
        kx::Format("ALTER TABLE %s ADD %s BLOB SUB_TYPE TEXT%s CHARACTER SET %s",
                   {table, temporary,
                    column.SegmentLength > 0 ? " SEGMENT SIZE " + std::to_string(column.SegmentLength) : "",
                    characterSet}),
        kx::Format("UPDATE %s SET %s = %s WHERE %s IS NOT NULL", {table, temporary, field, field}),
        kx::Format("ALTER TABLE %s DROP %s", {table, field}),
        kx::Format("ALTER TABLE %s ALTER COLUMN %s TO %s", {table, temporary, field}),
        kx::Format("ALTER TABLE %s ALTER COLUMN %s POSITION %d", {table, field, column.Place + 1}),
    };
    if (!column.Default.empty()) {
        statements.push_back(
            kx::Format("ALTER TABLE %s ALTER COLUMN %s SET %s", {table, field, column.Default}));
    }
    if (column.NotNull)
        statements.push_back(kx::Format("ALTER TABLE %s ALTER COLUMN %s SET NOT NULL", {table, field}));
    for (const std::string& sql : statements) kx::ExecuteAndCommit(engine, change, sql);
}

void MakeTextInPlace(TkxMorvane& engine, kx::fb::Statement& change, const std::string& domain,
                     std::int64_t characterSetId) {
    kx::fb::Transaction& transaction = engine.WriteTransaction();
    if (!transaction.InTransaction()) transaction.Start();
    change.SetParamCheck(true);
    change.SetSQL(kMakeTextInPlaceSql);
    change.ParamByName("CSID").SetInteger(characterSetId);
    change.ParamByName("DOMAIN").SetText(domain);
    change.Execute();
    change.SetParamCheck(false);
    transaction.Commit();
}

// Why a column of text stays binary on Firebird 3.0, which can change the type of no BLOB: a rewrite would
// lose its domain, or break what depends on it. Empty when the rewrite keeps it whole.
std::string RewriteObstacle(const BlobColumn& column) {
    if (!column.Domain.starts_with("RDB$"))
        return kx::Format(kx::GetAddedText(kx::AddedText::BlobKeptForDomain), {column.Domain});
    if (column.Dependents > 0) return kx::GetAddedText(kx::AddedText::BlobKeptForDependents);
    return "";
}

}  // namespace

namespace kx {

void ConvertBlobColumns(TkxMorvane& engine) {
    fb::Statement query(engine.Database(), engine.ReadTransaction());
    fb::Statement change(engine.Database(), engine.WriteTransaction());
    change.SetParamCheck(false);
    engine.Message(kx::GetAddedText(kx::AddedText::BlobConversion));
    const std::vector<BlobColumn> columns = ReadUntypedBlobColumns(query);
    const DatabaseCharset charset = ReadDatabaseCharset(query);
    // System tables of Firebird 3.0 and later cannot be written.
    const bool inPlace = engine.GetODSVersion() != ods120;
    // A domain shared by several columns becomes text only when their values are text.
    std::map<std::string, Content> domainContent;
    for (const BlobColumn& column : columns) {
        if (inPlace && !column.Domain.starts_with("RDB$")) {
            Content& content = domainContent.try_emplace(column.Domain, Content::None).first->second;
            content = Combined(content, ContentOf(engine, query, column, charset.Name));
        }
    }
    for (const BlobColumn& column : columns) {
        engine.PlainMessage(column.Table + " - " + column.Field);
        try {
            const Content content = inPlace && domainContent.count(column.Domain)
                                        ? domainContent[column.Domain]
                                        : ContentOf(engine, query, column, charset.Name);
            if (content != Content::Text) {
                engine.PlainMessage(GetAddedText(content == Content::None ? AddedText::BlobKeptEmpty
                                                                          : AddedText::BlobKeptBinary));
                continue;
            }
            if (inPlace) {
                MakeTextInPlace(engine, change, column.Domain, charset.Id);
                continue;
            }
            if (const std::string obstacle = RewriteObstacle(column); !obstacle.empty()) {
                engine.PlainMessage(obstacle);
                continue;
            }
            RewriteBlobColumn(engine, change, column, charset.Name);
        } catch (const std::exception&) {
            RollbackWriteTransaction(engine);
            throw;
        }
    }
}

}  // namespace kx

void TkxMorvane::ConvertBlobFields() { kx::ConvertBlobColumns(*this); }
