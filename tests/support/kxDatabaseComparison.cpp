/*
 * Compares two databases in three ways: it runs isql -x and splits the output into statements at
 * the current terminator, hashes each user table's stored columns into a digest that ignores row
 * order, and reads each user generator without advancing it. A Session holds the client library,
 * an embedded connection in character set NONE and dialect 3, and one read-only read-committed
 * transaction that all its queries share. ExpectHoldsWhatThePlainRoadHolds runs all three on both
 * databases and filters metadata differences through the names that a JSON report's findings list.
 */
#include "support/kxDatabaseComparison.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "base/kxText.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"
#include "support/kxFirebirdKit.h"
#include "support/kxTestSupport.h"

namespace kxtest {
namespace {

// Words after which isql names the object a statement is about.
const std::set<std::string> kNamingWords = {"TABLE",      "VIEW",     "PROCEDURE", "TRIGGER",  "DOMAIN",
                                            "GENERATOR",  "SEQUENCE", "EXCEPTION", "FUNCTION", "INDEX",
                                            "CONSTRAINT", "ON",       "TO",        "FOR",      "ROLE"};

// Turns each run of spaces, tabs, CR and LF into one space and drops leading and trailing runs,
// since a blank is written only before a following non-blank; two spaces, A, CR LF tab, B, two
// spaces becomes "A B".
std::string Collapsed(const std::string& text) {
    std::string result;
    bool blank = false;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space) {
            blank = !result.empty();
            continue;
        }
        if (blank) result += ' ';
        blank = false;
        result += c;
    }
    return result;
}

// The identifiers of a statement's head, each after a word that names an object.
std::vector<std::string> NamesOf(const std::string& statement) {
    // Tokens are quoted identifiers without their quotes (an unclosed quote takes the rest) and
    // runs of letters, digits, '_' and '$'; other characters only separate them, and scanning
    // stops after 40 tokens.
    std::vector<std::string> tokens;
    for (std::size_t i = 0; i < statement.size() && tokens.size() < 40;) {
        const char c = statement[i];
        if (c == '"') {
            const std::size_t end = statement.find('"', i + 1);
            tokens.push_back(statement.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? statement.size() : end + 1;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            std::size_t end = i;
            while (end < statement.size() && (std::isalnum(static_cast<unsigned char>(statement[end])) ||
                                              statement[end] == '_' || statement[end] == '$')) {
                ++end;
            }
            tokens.push_back(statement.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    std::vector<std::string> names;
    // Each token that is a naming word, in any case, contributes the token after it: GRANT SELECT
    // ON V_CUSTOMERS TO CLERK gives V_CUSTOMERS and CLERK.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (kNamingWords.count(kx::UpperAscii(tokens[i]))) names.push_back(tokens[i + 1]);
    }
    return names;
}

// Settings, the database's own creation and commits describe no object, so they never count as a
// difference.
bool Skipped(const std::string& statement) {
    return statement.empty() || statement.starts_with("SET ") || statement.starts_with("CREATE DATABASE") ||
           statement == "COMMIT WORK";
}

// 64-bit FNV-1a that continues from `hash`, so calls chain; Fnv("") is just the starting value.
std::uint64_t Fnv(const std::string& bytes, std::uint64_t hash = 1469598103934665603ULL) {
    for (const unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

struct Session {
    explicit Session(const std::string& kitDirectory, const std::string& database)
        : client(LoadFirebirdClient(kitDirectory)), connection(*client) {
        // NONE: every byte as stored, nothing transliterated.
        connection.Open(database, EmbeddedOptions("NONE"));
        // Dialect 3 quotes names that later servers reserve, which old databases used freely.
        connection.SetDialect(3);
        // Read-only, read-committed and nowait: the transaction sees committed data and never
        // waits on a lock.
        transaction = std::make_unique<kx::fb::Transaction>(
            connection, std::vector<std::string>{"read_committed", "rec_version", "nowait", "read"});
        transaction->Start();
    }
    // Returns the first column of every row as raw bytes, trimmed so that padded names compare as
    // plain ones.
    std::vector<std::string> Column(const std::string& sql) {
        kx::fb::Statement query(connection, *transaction);
        query.SetSQL(sql);
        std::vector<std::string> values;
        for (query.Execute(); !query.Eof(); query.Next())
            values.push_back(kx::Trim(query.Field(0).AsBytes()));
        return values;
    }

    // Members are built in declaration order, so the client exists before the connection that uses
    // it and is destroyed after it; the transaction, declared last, is destroyed first.
    std::unique_ptr<kx::fb::Client> client;
    kx::fb::Connection connection;
    std::unique_ptr<kx::fb::Transaction> transaction;
};

}  // namespace

std::multiset<ExtractedStatement> ExtractMetadata(const std::string& kitDirectory,
                                                  const std::string& database) {
    // Only the output is kept and the exit status is not checked, so a failed run yields whatever
    // it printed.
    const std::string output =
        RunCommand({"/usr/bin/isql-fb", "-x", "-nod", "-ch", "UTF8", "-user", "SYSDBA", database},
                   {{"FIREBIRD", kitDirectory}})
            .output;
    std::multiset<ExtractedStatement> statements;
    std::string terminator = ";";
    std::string current;
    for (const std::string& rawLine : kx::SplitLines(output)) {
        const std::string line = kx::Trim(rawLine);
        if (current.empty() && (line.empty() || line.starts_with("/*"))) continue;
        if (current.empty() && kx::UpperAscii(line).starts_with("SET TERM ")) {
            // "SET TERM ^ ;" makes "^" the terminator: the text from position 9 up to the next
            // space.
            terminator = line.substr(9, line.find(' ', 9) - 9);
            continue;
        }
        current += rawLine + "\n";
        // A statement ends at the first trimmed line that ends in the terminator; until then, raw
        // lines accumulate.
        if (!line.ends_with(terminator)) continue;
        std::string text = Collapsed(current);
        // The collapsed text still ends with the terminator, because Collapsed drops only trailing
        // blanks, so it can be cut off by length.
        text.resize(text.size() - terminator.size());
        text = kx::Trim(text);
        current.clear();
        // A multiset keeps repeated statements, so a database that holds a statement twice differs
        // from one that holds it once.
        if (!Skipped(text)) statements.insert({text, NamesOf(text)});
    }
    return statements;
}

std::vector<ExtractedStatement> UnlistedDifferences(const std::multiset<ExtractedStatement>& before,
                                                    const std::multiset<ExtractedStatement>& after,
                                                    const std::string& reportJson) {
    std::set<std::string> listed;
    const nlohmann::json report = nlohmann::json::parse(reportJson);
    // Each finding lists its whole name, the part before the first dot, and, for names with " ON "
    // or " TO ", the word after the next colon up to a space; a name like "X ON A:B TO C:D" adds B
    // and D.
    for (const auto& finding : report["verification"]["findings"]) {
        const std::string name = finding["name"];
        listed.insert(name);
        listed.insert(name.substr(0, name.find('.')));
        for (const char* marker : {" ON ", " TO "}) {
            const std::size_t at = name.find(marker);
            if (at == std::string::npos) continue;
            const std::size_t colon = name.find(':', at);
            listed.insert(name.substr(colon + 1, name.find(' ', colon) - colon - 1));
        }
    }
    std::vector<ExtractedStatement> differences;
    // Both multisets are sorted by text, as this requires; a statement held n times on one side
    // and m times on the other appears |n−m| times.
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(differences));
    std::erase_if(differences, [&listed](const ExtractedStatement& statement) {
        return std::any_of(statement.names.begin(), statement.names.end(),
                           [&listed](const std::string& name) { return listed.count(name) > 0; });
    });
    return differences;
}

std::map<std::string, std::string> TableDigests(const std::string& kitDirectory,
                                                const std::string& database) {
    Session session(kitDirectory, database);
    const int dialect = 3;
    std::map<std::string, std::string> digests;
    // User tables only: system flag zero or null, and no view definition.
    for (const std::string& table :
         session.Column("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                        "AND RDB$VIEW_BLR IS NULL")) {
        // The stored columns: arrays cannot be read through DSQL, computed ones hold nothing of their own.
        std::string columns;
        // Sorted by name, so both databases list the columns, and therefore hash the fields, in
        // the same order.
        for (const std::string& column : session.Column(
                 "SELECT r.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS r JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = "
                 "r.RDB$FIELD_SOURCE WHERE f.RDB$DIMENSIONS IS NULL AND f.RDB$COMPUTED_BLR IS NULL AND "
                 "r.RDB$RELATION_NAME = '" +
                 table + "' ORDER BY r.RDB$FIELD_NAME")) {
            columns += (columns.empty() ? "" : ", ") + kx::QuoteIdentifier(column, dialect);
        }
        // A table with no stored column gets no entry at all.
        if (columns.empty()) continue;
        kx::fb::Statement rows(session.connection, *session.transaction);
        rows.SetSQL("SELECT " + columns + " FROM " + kx::QuoteIdentifier(table, dialect));
        std::vector<std::uint64_t> hashes;
        try {
            for (rows.Execute(); !rows.Eof(); rows.Next()) {
                // Each row's hash starts afresh and chains in each field, a null as one marker
                // byte and a value as its bytes plus a different marker, so a null and an empty
                // value differ.
                std::uint64_t hash = Fnv("");
                for (int i = 0; i < rows.FieldCount(); ++i) {
                    const kx::fb::FieldRef field = rows.Field(i);
                    hash = Fnv(field.IsNull() ? std::string("\x1e") : field.AsBytes() + "\x1f", hash);
                }
                hashes.push_back(hash);
            }
        } catch (const std::exception& e) {
            // A table whose computed field calls a function the server cannot load is not readable at all.
            digests[table] = std::string("unreadable: ") + e.what();
            continue;
        }
        // Sorting the row hashes makes the digest independent of row order, while duplicate rows
        // still count.
        std::sort(hashes.begin(), hashes.end());
        std::uint64_t digest = Fnv("");
        for (const std::uint64_t hash : hashes) digest = Fnv(std::to_string(hash), digest);
        digests[table] = std::to_string(hashes.size()) + ":" + std::to_string(digest);
    }
    return digests;
}

std::map<std::string, std::int64_t> GeneratorValues(const std::string& kitDirectory,
                                                    const std::string& database) {
    Session session(kitDirectory, database);
    std::map<std::string, std::int64_t> values;
    for (const std::string& generator : session.Column(
             "SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0")) {
        kx::fb::Statement value(session.connection, *session.transaction);
        // GEN_ID with an increment of 0 reads the current value without changing it.
        value.SetSQL("SELECT GEN_ID(" + kx::QuoteIdentifier(generator, 3) + ", 0) FROM RDB$DATABASE");
        value.Execute();
        values[generator] = value.Field(0).AsInteger();
    }
    return values;
}

void ExpectHoldsWhatThePlainRoadHolds(const std::string& kitDirectory, const std::string& converted,
                                      const std::string& plain, const std::string& reportText) {
    // Rows and generator values must match exactly, table by table; metadata is compared only
    // where the report lists nothing.
    EXPECT_EQ(TableDigests(kitDirectory, converted), TableDigests(kitDirectory, plain));
    EXPECT_EQ(GeneratorValues(kitDirectory, converted), GeneratorValues(kitDirectory, plain));
    // isql does not extract an ON CONNECT trigger that a 2.5 backup brought to 3.0, though it is there.
    const auto plainMetadata = ExtractMetadata(kitDirectory, plain);
    const auto convertedMetadata = ExtractMetadata(kitDirectory, converted);
    for (const auto& statement : UnlistedDifferences(plainMetadata, convertedMetadata, reportText)) {
        // Only statements that the plain database holds more often fail; statements held only by
        // the converted database are allowed.
        if (plainMetadata.count(statement) > convertedMetadata.count(statement)) {
            ADD_FAILURE() << "the plain road keeps what the conversion lost: " << statement.text;
        }
    }
}

}  // namespace kxtest
