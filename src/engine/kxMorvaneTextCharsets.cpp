// Text its declared character set does not allow: servers before 2.1 took bytes above 127 into ASCII
// columns, and Firebird 3.0's restore stops at them ("Malformed string"). The domain of such a column is
// declared in NONE, every byte kept: its records keep the ASCII format they were stored in, which the server
// turns into no other character set than NONE ("Cannot transliterate character between character sets").
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/detail/kxMorvaneRepairs.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxSqlNames.h"

namespace {

constexpr const char* kAsciiTextColumnsSql =
    R"(SELECT r.RDB$RELATION_NAME AS TNAME, r.RDB$FIELD_NAME AS FNAME, r.RDB$FIELD_SOURCE AS DOMAIN_NAME
       FROM RDB$RELATION_FIELDS r
         JOIN RDB$FIELDS d ON d.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE
         JOIN RDB$RELATIONS t ON t.RDB$RELATION_NAME = r.RDB$RELATION_NAME
       WHERE d.RDB$CHARACTER_SET_ID = 2 AND d.RDB$COMPUTED_BLR IS NULL
         AND (d.RDB$FIELD_TYPE IN (14, 37) OR (d.RDB$FIELD_TYPE = 261 AND d.RDB$FIELD_SUB_TYPE = 1))
         AND COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0 AND t.RDB$VIEW_BLR IS NULL
       ORDER BY r.RDB$FIELD_SOURCE, r.RDB$RELATION_NAME, r.RDB$FIELD_POSITION)";
constexpr const char* kRedeclareSql =
    R"(UPDATE RDB$FIELDS SET RDB$CHARACTER_SET_ID = 0, RDB$COLLATION_ID = 0
       WHERE RDB$FIELD_NAME = :domain)";
constexpr char kAscii[] = "ASCII";
constexpr char kNone[] = "NONE";

struct TextColumn {
    std::string Table;
    std::string Field;
};

// The text columns declared ASCII, by domain.
std::map<std::string, std::vector<TextColumn>> ReadAsciiColumns(kx::fb::Statement& query) {
    query.SetSQL(kAsciiTextColumnsSql);
    std::map<std::string, std::vector<TextColumn>> columns;
    for (query.Execute(); !query.Eof(); query.Next()) {
        columns[kx::StoredName(query.FieldByName("DOMAIN_NAME").AsText())].push_back(
            {kx::StoredName(query.FieldByName("TNAME").AsText()),
             kx::StoredName(query.FieldByName("FNAME").AsText())});
    }
    query.Close();
    return columns;
}

bool HoldsBytesBeyondAscii(int dialect, kx::fb::Statement& query, const TextColumn& column) {
    bool found = false;
    kx::VisitColumnValues(dialect, query, column.Table, column.Field, [&found](const std::string& bytes) {
        found = std::any_of(bytes.begin(), bytes.end(), [](char byte) { return (byte & 0x80) != 0; });
        return !found;
    });
    return found;
}

}  // namespace

std::vector<std::string> TkxMorvane::RedeclareInvalidText() {
    kx::fb::Statement query(Database(), ReadTransaction());
    kx::fb::Statement change(Database(), WriteTransaction());
    query.SetParamCheck(false);
    const int dialect = GetSqlDialect();
    std::vector<std::string> redeclared;
    for (const auto& [domain, columns] : ReadAsciiColumns(query)) {
        if (std::none_of(columns.begin(), columns.end(), [&](const TextColumn& column) {
                return HoldsBytesBeyondAscii(dialect, query, column);
            })) {
            continue;
        }
        try {
            kx::ExecuteAndCommit(*this, change, kRedeclareSql, {{"DOMAIN", domain}});
        } catch (const std::exception&) {
            kx::RollbackWriteTransaction(*this);
            throw;
        }
        redeclared.push_back(domain);
        for (const TextColumn& column : columns) {
            const std::string key = column.Table + "." + column.Field;
            PlainMessage(kx::Format(kx::GetAddedText(kx::AddedText::TextRedeclared), {key, kAscii, kNone}));
            redeclared.push_back(key);
        }
    }
    return redeclared;
}
