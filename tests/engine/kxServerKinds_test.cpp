/*
 * Checks the lookup tables of the engine helper unit value by value. Each TkxServerKind maps to a
 * display name, a kit folder and the kit that serves it. Each TkxODSVersion maps to a name and a
 * server kind, and raw major and minor numbers from a database header map to a TkxODSVersion.
 * Values outside the enums are cast in from ints to show how the lookups treat them.
 */
#include <gtest/gtest.h>

#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxMorvaneHelper_unit.h"

namespace {

struct KindCase {
    // Kept as an int so that values outside the enum, such as 7 and 255, can be cast in.
    int kind;
    std::string name;  // empty: the localized unknown-server text
    std::string kitFolder;
    TkxServerKind workKind;
};

class ServerKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(ServerKindTest, MapsToFolderNameAndWorkKit) {
    const auto& c = GetParam();
    const auto kind = static_cast<TkxServerKind>(c.kind);
    EXPECT_EQ(ServerName(kind), c.name.empty() ? GetLocalizedString(lsUnknownServerType) : c.name);
    EXPECT_EQ(kx::ServerKitFolderName(kind), c.kitFolder);
    // The work kind is the kit actually loaded for a kind, which can differ from the kind itself.
    EXPECT_EQ(GetWorkServerKind(kind), c.workKind);
}

// Kinds 1 to 3 are all served by the 2.0 kit, while 4 to 6 are served by their own kits. Kind 0
// and the out-of-range values get the localized unknown text and an empty folder name.
INSTANTIATE_TEST_SUITE_P(AllKinds, ServerKindTest,
                         testing::Values(KindCase{0, "", "", skUnknown},
                                         KindCase{1, "Interbase/Yaffil", "ya", skFirebird20},
                                         KindCase{2, "Firebird 1.5", "fb15", skFirebird20},
                                         KindCase{3, "Firebird 2.0", "fb20", skFirebird20},
                                         KindCase{4, "Firebird 2.1", "fb21", skFirebird21},
                                         KindCase{5, "Firebird 2.5", "fb25", skFirebird25},
                                         KindCase{6, "Firebird 3.0", "fb30", skFirebird30},
                                         // Unrecognised values pass through the work-kit mapping unchanged.
                                         KindCase{7, "", "", static_cast<TkxServerKind>(7)},
                                         KindCase{255, "", "", static_cast<TkxServerKind>(255)}));

struct ODSCase {
    int ods;
    std::string name;  // empty: the localized unknown-database text
    TkxServerKind kind;
};

class ODSVersionTest : public testing::TestWithParam<ODSCase> {};

TEST_P(ODSVersionTest, MapsToNameAndServingKit) {
    const auto& c = GetParam();
    const auto ods = static_cast<TkxODSVersion>(c.ods);
    EXPECT_EQ(GetODSVersionName(ods), c.name.empty() ? GetLocalizedString(lsUnknownDatabaseType) : c.name);
    EXPECT_EQ(GetServerKindByODS(ods), c.kind);
}

// Values 6 and 7 are named "8" and "9" and, like 1 ("10.1"), are served by the 1.5 kit. Value 8 is
// past the table and counts as unknown.
INSTANTIATE_TEST_SUITE_P(AllVersions, ODSVersionTest,
                         testing::Values(ODSCase{0, "", skUnknown}, ODSCase{1, "10.1", skFirebird15},
                                         ODSCase{2, "11.0", skFirebird20}, ODSCase{3, "11.1", skFirebird21},
                                         ODSCase{4, "11.2", skFirebird25}, ODSCase{5, "12.0", skFirebird30},
                                         ODSCase{6, "8", skFirebird15}, ODSCase{7, "9", skFirebird15},
                                         ODSCase{8, "", skUnknown}));

// Every value from 0 to 255 is tried, and none maps to skInterbaseYaffil, so that kind never
// results from a database's ODS.
TEST(ODSVersionTest, NoVersionIsServedByTheInterbaseKit) {
    for (int ods = 0; ods < 256; ++ods) {
        EXPECT_NE(GetServerKindByODS(static_cast<TkxODSVersion>(ods)), skInterbaseYaffil) << ods;
    }
}

TEST(ODSVersionTest, NumbersReadFromADatabase) {
    struct Case {
        int major, minor;
        TkxODSVersion ods;
    };
    // Both 10.0 and 10.1 give ods10, and 12.2 still gives ods120. An unlisted minor under a known
    // major (11.3) is unknown, as are majors outside 8 to 12 (7.0, 13.0).
    const Case cases[] = {
        {10, 0, ods10},      {10, 1, ods10},      {11, 0, ods110}, {11, 1, ods111},
        {11, 2, ods112},     {11, 3, odsUnknown}, {12, 0, ods120}, {12, 2, ods120},
        {13, 0, odsUnknown}, {9, 1, ods9},        {8, 0, ods8},    {7, 0, odsUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        EXPECT_EQ(kx::GetODSVersionByNumbers(c.major, c.minor), c.ods);
    }
}

}  // namespace
