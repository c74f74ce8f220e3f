// Compares two Firebird 3.0 databases without the program's own check: the metadata as Firebird's isql
// extracts it, statement by statement, the generators' values, and each table's rows by a digest of their
// bytes.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace kxtest {

/// One statement of `isql -x`, blanks collapsed, and the names it concerns (the object it creates or alters,
/// the table of a constraint or index, the object and grantee of a GRANT).
struct ExtractedStatement {
    std::string text;
    std::vector<std::string> names;
    bool operator<(const ExtractedStatement& other) const { return text < other.text; }
};

/// The database's metadata as `isql -x` (the kit's firebird.conf in force) writes it, in UTF-8.
std::multiset<ExtractedStatement> ExtractMetadata(const std::string& kitDirectory,
                                                  const std::string& database);

/// Per user table: "rows:digest", the digest over the raw bytes of every row, whatever their order.
std::map<std::string, std::string> TableDigests(const std::string& kitDirectory, const std::string& database);

/// The statements in which two extractions differ whose names none of the report's findings lists (a finding
/// lists its object, the table of a column, and the object and grantee of a grant).
std::vector<ExtractedStatement> UnlistedDifferences(const std::multiset<ExtractedStatement>& before,
                                                    const std::multiset<ExtractedStatement>& after,
                                                    const std::string& reportJson);

/// Every user generator with its value.
std::map<std::string, std::int64_t> GeneratorValues(const std::string& kitDirectory,
                                                    const std::string& database);

/// Expects of a converted database what the plain road's result of the same source holds: the same rows table
/// by table, the same generator values, and every statement of its metadata but those the report lists (the
/// converted one may hold more).
void ExpectHoldsWhatThePlainRoadHolds(const std::string& kitDirectory, const std::string& converted,
                                      const std::string& plain, const std::string& reportText);

}  // namespace kxtest
