#include "firebird/kxSqlNames.h"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
    const char* description;
    std::string name;
    int dialect;
    std::string expected;
};

TEST(QuoteIdentifier, QuotesOnlyNamesThatNeedIt) {
    const QuoteCase cases[] = {
        {"plain upper case stays", "CUSTOMERS", 3, "CUSTOMERS"},
        {"digits, underscore and dollar stay", "RDB$FIELD_2", 3, "RDB$FIELD_2"},
        {"lower case is quoted", "orders", 3, "\"orders\""},
        {"a blank is quoted", "ORDER LINES", 3, "\"ORDER LINES\""},
        {"a leading digit is quoted", "1ST", 3, "\"1ST\""},
        {"a leading underscore is quoted", "_X", 3, "\"_X\""},
        {"Cyrillic is quoted", "ТОВАРЫ", 3, "\"ТОВАРЫ\""},
        {"inner quotes are doubled", "A\"B", 3, "\"A\"\"B\""},
        {"empty name is quoted", "", 3, "\"\""},
        {"dialect 1 leaves lower case", "orders", 1, "orders"},
        {"dialect 1 leaves a blank", "ORDER LINES", 1, "ORDER LINES"},
        {"a word Firebird 3.0 reserves is quoted", "CORR", 3, "\"CORR\""},
        {"a word both versions reserve is quoted", "VALUE", 3, "\"VALUE\""},
        {"a word that only looks reserved stays", "VALUES2", 3, "VALUES2"},
        {"dialect 1 leaves a reserved word", "VALUE", 1, "VALUE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(kx::QuoteIdentifier(c.name, c.dialect), c.expected);
    }
}

TEST(StoredName, DropsOnlyThePadding) {
    EXPECT_EQ(kx::StoredName("CUSTOMERS                      "), "CUSTOMERS");
    EXPECT_EQ(kx::StoredName("  lead and inner  blanks   "), "  lead and inner  blanks");
    EXPECT_EQ(kx::StoredName("    "), "");
    EXPECT_EQ(kx::StoredName(""), "");
}

}  // namespace
