#include "metadata/kxInventory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InventoryTest, AGrantsKeyReadsAsTheSqlThatGivesIt) {
    const struct {
        const char* key;
        const char* statement;
    } cases[] = {
        {"S ON 0:ORDERS TO 8:CLERK", "GRANT SELECT ON ORDERS TO CLERK"},
        {"U ON 0:ORDERS.TOTAL TO 13:MANAGER WITH GRANT OPTION",
         "GRANT UPDATE (TOTAL) ON ORDERS TO ROLE MANAGER WITH GRANT OPTION"},
        {"D ON 0:VW_AUTHORS TO 1:VW_OBJECTS_BU", "GRANT DELETE ON VW_AUTHORS TO VIEW VW_OBJECTS_BU"},
        {"I ON 0:LOG TO 2:TR_AUDIT", "GRANT INSERT ON LOG TO TRIGGER TR_AUDIT"},
        {"X ON 5:P_CALC TO 8:PUBLIC", "GRANT EXECUTE ON PROCEDURE P_CALC TO PUBLIC"},
        {"G ON 11:DOS737 TO 8:SYSDBA WITH GRANT OPTION",
         "GRANT USAGE ON CHARACTER SET DOS737 TO SYSDBA WITH GRANT OPTION"},
        {"G ON 14:GEN_ID TO 5:P_NEXT", "GRANT USAGE ON SEQUENCE GEN_ID TO PROCEDURE P_NEXT"},
        {"M ON 13:MANAGER TO 8:ANNA WITH GRANT OPTION", "GRANT MANAGER TO ANNA WITH ADMIN OPTION"},
        {"S ON 42:ODD TO 8:U", "GRANT SELECT ON OBJECT TYPE 42 ODD TO U"},
        // Not a grant's key: as it is.
        {"ORDERS", "ORDERS"},
    };
    for (const auto& c : cases) EXPECT_EQ(kx::GrantStatement(c.key), c.statement) << c.key;
}

}  // namespace
