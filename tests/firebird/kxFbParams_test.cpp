/*
 * Tests ParseNamedParameters case by case. Each case gives SQL, the text expected with each
 * parameter replaced by '?', and the names in the order of those marks. Unquoted names come out
 * upper-cased and quoted names keep their case. A positional '?' keeps its place with an empty
 * name, and a name used twice appears twice. String literals, quoted identifiers and comments are
 * copied unchanged, even when unclosed to the end of the text. A colon with no name after it stays
 * as it is.
 */
#include "firebird/kxFbParams.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One case: a label for failure reports, the input SQL, the expected rewritten text and the
// expected names.
struct ParseCase {
    const char* description;
    const char* sql;
    const char* expectedText;
    std::vector<std::string> expectedNames;
};

// googletest finds this overload by argument-dependent lookup and prints the case's description
// instead of its raw bytes when a test fails.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.description; }

class ParseNamedParametersTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseNamedParametersTest, ReplacesNamesByPositions) {
    const ParseCase& c = GetParam();
    // names has exactly one entry for each '?' in text, in order of position.
    const kx::fb::ParsedSql parsed = kx::fb::ParseNamedParameters(c.sql);
    EXPECT_EQ(parsed.text, c.expectedText);
    EXPECT_EQ(parsed.names, c.expectedNames);
}

// Test names are generated as Case0, Case1 and so on, because googletest allows only letters,
// digits and underscores in them and the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseNamedParametersTest,
    testing::Values(
        ParseCase{"no parameters", "SELECT 1 FROM RDB$DATABASE", "SELECT 1 FROM RDB$DATABASE", {}},
        ParseCase{
            "a name, upper-cased",
            "SELECT rdb$relation_name FROM rdb$relations WHERE UPPER(rdb$relation_name) = UPPER(:rel_name) ",
            "SELECT rdb$relation_name FROM rdb$relations WHERE UPPER(rdb$relation_name) = UPPER(?) ",
            {"REL_NAME"}},
        ParseCase{"two names and one repeated",
                  "UPDATE t SET a = :obj_pos WHERE b = :rel_name AND c = :Rel_Name",
                  "UPDATE t SET a = ? WHERE b = ? AND c = ?",
                  {"OBJ_POS", "REL_NAME", "REL_NAME"}},
        ParseCase{"names with digits, _ and $ at the end of the text",
                  "VALUES (:a1_$,:b)",
                  "VALUES (?,?)",
                  {"A1_$", "B"}},
        ParseCase{"a quoted name keeps its case", "WHERE x = :\"MixedCase\"", "WHERE x = ?", {"MixedCase"}},
        ParseCase{"a positional parameter stays and has no name",
                  "WHERE a = ? AND b = :b",
                  "WHERE a = ? AND b = ?",
                  {"", "B"}},
        ParseCase{"a string literal is left alone",
                  "WHERE a = ':not_a_param' AND b = :b",
                  "WHERE a = ':not_a_param' AND b = ?",
                  {"B"}},
        ParseCase{"a doubled quote inside a literal",
                  "WHERE a = 'it''s :x' AND b = :b",
                  "WHERE a = 'it''s :x' AND b = ?",
                  {"B"}},
        ParseCase{"a quoted identifier is left alone",
                  "SELECT \"a:b\" FROM t WHERE c = :c",
                  "SELECT \"a:b\" FROM t WHERE c = ?",
                  {"C"}},
        ParseCase{"a line comment is left alone",
                  "SELECT 1 -- :no\nFROM t WHERE a = :a",
                  "SELECT 1 -- :no\nFROM t WHERE a = ?",
                  {"A"}},
        ParseCase{"a block comment is left alone",
                  "SELECT /* :no ? */ a FROM t WHERE a = :a",
                  "SELECT /* :no ? */ a FROM t WHERE a = ?",
                  {"A"}},
        ParseCase{"an unclosed literal runs to the end", "WHERE a = ':x", "WHERE a = ':x", {}},
        ParseCase{"an unclosed comment runs to the end", "SELECT 1 /* :x", "SELECT 1 /* :x", {}},
        ParseCase{"a colon without a name stays", "SELECT a : b, :  FROM t", "SELECT a : b, :  FROM t", {}},
        ParseCase{"an empty quoted name is no name", "WHERE a = :\"\"", "WHERE a = :\"\"", {}},
        ParseCase{"Cyrillic text around a name",
                  "WHERE name = 'Привет' AND id = :id",
                  "WHERE name = 'Привет' AND id = ?",
                  {"ID"}}),
    [](const testing::TestParamInfo<ParseCase>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
