// The parts of the metadata editor that need no database: type declarations, grant lines and statements, and
// the dependency order with its circle detection.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "metadata/detail/kxMetadataEditorGrants.h"
#include "metadata/detail/kxMetadataEditorTypes.h"
#include "metadata/kxMetadataEditorDependencies.h"
#include "support/kxTestSupport.h"

namespace {

kx::DomainType Type(std::int64_t fieldType, std::int64_t subType = 0, std::int64_t precision = 0,
                    std::int64_t scale = 0) {
    kx::DomainType type;
    type.FieldType = fieldType;
    type.SubType = subType;
    type.Precision = precision;
    type.Scale = scale;
    return type;
}

kx::DomainType Text(std::int64_t fieldType, std::string characterLength, std::int64_t length = 0,
                    std::int64_t bytesPerCharacter = 0) {
    kx::DomainType type = Type(fieldType);
    type.CharacterLength = std::move(characterLength);
    type.Length = length;
    type.BytesPerCharacter = bytesPerCharacter;
    return type;
}

kx::DomainType Charset(kx::DomainType type, std::string characterSet, std::string collation) {
    type.CharacterSet = std::move(characterSet);
    type.Collation = std::move(collation);
    return type;
}

kx::DomainType Blob(std::int64_t subType, std::string segmentLength) {
    kx::DomainType type = Type(261, subType);
    type.SegmentLength = std::move(segmentLength);
    return type;
}

TEST(FieldTypeText, DeclaresEveryTypeAProcedureParameterCanHave) {
    const struct {
        kx::DomainType type;
        const char* text;
        const char* description;
    } cases[] = {
        {Type(7), "SMALLINT", "smallint"},
        {Type(8), "INTEGER", "integer"},
        {Type(16), "BIGINT", "bigint"},
        {Type(8, 1, 9, -2), "NUMERIC(9, 2)", "numeric on an integer"},
        {Type(7, 2, 4, -1), "DECIMAL(4, 1)", "decimal on a smallint"},
        {Type(16, 1, 15, -2), "NUMERIC(15, 2)", "numeric on a bigint"},
        {Type(16, 0, 0, -2), "NUMERIC(18, 2)", "no precision, sub type 0 (older structures): the storage's"},
        {Type(8, 1, 0, -2), "NUMERIC(9, 2)", "no precision on an integer"},
        {Type(7, 0, 0, -1), "NUMERIC(4, 1)",
         "no precision on a smallint; sub type 0 reads as NUMERIC, as Firebird shows it"},
        {Type(8, 0, 5, 0), "NUMERIC(5, 0)", "a precision alone makes it scaled"},
        {Type(16, 0, 18, 0), "BIGINT", "but not the storage's own"},
        {Type(10), "FLOAT", "float"},
        {Type(27), "DOUBLE PRECISION", "double"},
        {Type(27, 1, 15, -2), "NUMERIC(15, 2)", "dialect 1 stores a wide numeric as a double with a scale"},
        {Type(27, 0, 0, -4), "NUMERIC(15, 4)", "the same without precision or sub type"},
        {Type(12), "DATE", "date"},
        {Type(13), "TIME", "time"},
        {Type(35), "TIMESTAMP", "timestamp"},
        {Type(23), "BOOLEAN", "boolean, outside the old table"},
        {Text(14, "3"), "CHAR(3)", "char"},
        {Text(37, "10"), "VARCHAR(10)", "varchar"},
        {Text(37, "", 40, 4), "VARCHAR(10)", "no character length: bytes by bytes per character"},
        {Text(14, "", 6, 0), "CHAR(6)", "no character length, character set unknown"},
        {Blob(1, "80"), "BLOB SUB_TYPE 1 SEGMENT SIZE 80", "text blob"},
        {Blob(0, "16384"), "BLOB SUB_TYPE 0 SEGMENT SIZE 16384", "binary blob"},
        {Charset(Text(37, "20"), "WIN1251", "PXW_CYRL"), "VARCHAR(20) CHARACTER SET WIN1251 COLLATE PXW_CYRL",
         "character set and collation"},
        {Charset(Text(14, "1"), "UTF8", ""), "CHAR(1) CHARACTER SET UTF8",
         "the default collation is not named"},
        {Charset(Blob(1, "80"), "UTF8", ""), "BLOB SUB_TYPE 1 SEGMENT SIZE 80 CHARACTER SET UTF8",
         "text blob with its character set"},
        {Charset(Blob(7, "80"), "NONE", ""), "BLOB SUB_TYPE 7 SEGMENT SIZE 80",
         "no character set on other blobs"},
        {Text(40, "255"), "CSTRING(255)", "cstring of an external function"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(GetFieldTypeText(c.type), c.text);
    }
}

TEST(FieldTypeText, AnUnknownTypeCodeIsAnErrorNotTheTypeBefore) {
    const std::string message =
        kxtest::MessageOfThrown<std::runtime_error>([] { GetFieldTypeText(Type(45)); });
    EXPECT_STREQ(message.c_str(), "TkxMetadataEditor.GetFieldTypeText\r\n  Unknown field type 45");
}

TEST(GrantLines, EncodeAndDecodeEveryPart) {
    const struct {
        kx::Grant grant;
        const char* line;
    } cases[] = {
        {{"S", "CLERK", "8", "", "", true}, "SCLERK=8/WGO/"},
        {{"S", "X", "5", "", "", false}, "SX=5"},
        {{"U", "clerk", "8", "AMOUNT", "", false}, "Uclerk=8/COL/AMOUNT"},
        {{"R", "PUBLIC", "8", "A B", "", true}, "RPUBLIC=8/COL/A B/WGO/"},
        {{"I", "R1", "13", "", "", false}, "IR1=13"},
        {{"S", "CLERK", "8", "NAME", "ANNA", true}, "SCLERK=8/COL/NAME/BY/ANNA/WGO/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kx::EncodeGrantLine(c.grant), c.line);
        const kx::Grant decoded = kx::DecodeGrantLine(c.line);
        EXPECT_EQ(decoded.Privilege, c.grant.Privilege);
        EXPECT_EQ(decoded.Grantee, c.grant.Grantee);
        EXPECT_EQ(decoded.GranteeKind, c.grant.GranteeKind);
        EXPECT_EQ(decoded.Column, c.grant.Column);
        EXPECT_EQ(decoded.Grantor, c.grant.Grantor);
        EXPECT_EQ(decoded.WithGrantOption, c.grant.WithGrantOption);
    }
}

TEST(GrantStatements, NameTheGranteeKindAndKeepTheBlanksOfEmptyParts) {
    const struct {
        const char* line;
        const char* object;
        const char* relation;
        int dialect;
        const char* statement;
    } cases[] = {
        {"SCLERK=8/WGO/", "V", "", 3, "GRANT SELECT ON V TO  CLERK WITH GRANT OPTION"},
        {"SX=5", "V", "", 3, "GRANT SELECT ON V TO PROCEDURE X "},
        {"SX=2", "V", "", 3, "GRANT SELECT ON V TO TRIGGER X "},
        {"SV2=1", "V1", "", 3, "GRANT SELECT ON V1 TO VIEW V2 "},
        {"DR1=13", "V", "", 3, "GRANT DELETE ON V TO  R1 "},
        {"IPUBLIC=8", "V", "", 3, "GRANT INSERT ON V TO  PUBLIC "},
        {"XCLERK=8", "V", "", 3, "GRANT ALL ON V TO  CLERK "},
        {"UCLERK=8/COL/AMOUNT", "V", "", 3, "GRANT UPDATE(AMOUNT) ON V TO  CLERK "},
        {"UCLERK=8", "C", "T", 3, "GRANT UPDATE(C) ON T TO  CLERK "},
        {"Rjohn=8/WGO/", "Total", "orders", 3,
         "GRANT REFERENCES(\"Total\") ON \"orders\" TO  \"john\" WITH GRANT OPTION"},
        {"Sjohn=8", "my view", "", 1, "GRANT SELECT ON my view TO  john "},
        {"SCLERK=8/BY/ANNA", "V", "", 3, "GRANT SELECT ON V TO  CLERK  GRANTED BY ANNA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(kx::GrantStatement(kx::DecodeGrantLine(c.line), c.object, c.relation, c.dialect),
                  c.statement);
    }
}

TEST(ObjectKeys, ComputedFieldsSplitAtTheFirstFullStop) {
    EXPECT_EQ(kx::ObjectKey({" V1 ", ""}), "V1");
    EXPECT_EQ(kx::ObjectKey({"T ", " F"}), "T.F");
    const kx::ObjectRef field = kx::SplitObjectKey("T.F.G");
    EXPECT_EQ(field.Relation, "T");
    EXPECT_EQ(field.Field, "F.G");
    const kx::ObjectRef view = kx::SplitObjectKey("V");
    EXPECT_EQ(view.Relation, "V");
    EXPECT_EQ(view.Field, "");
}

TEST(ObjectKeys, CommaTextQuotesWhatWouldBreakIt) {
    EXPECT_EQ(kx::CommaText({"A", "T.F", "my view", "a,b", "say \"x\"", "tab\t"}),
              "A,T.F,\"my view\",\"a,b\",\"say \"\"x\"\"\",\"tab\t\"");
    EXPECT_EQ(kx::CommaText({}), "");
}

// Dependencies given as a table: an object's key to the objects that depend on it.
class DependencyOrder : public testing::Test {
protected:
    std::map<std::string, std::vector<kx::ObjectRef>> dependents;

    kx::DependentsSource Source() {
        return [this](const kx::ObjectRef& object) {
            const auto found = dependents.find(kx::ObjectKey(object));
            return found == dependents.end() ? std::vector<kx::ObjectRef>{} : found->second;
        };
    }

    std::string CircleMessage(const std::vector<kx::ObjectRef>& objects) {
        kx::StringList list;
        try {
            kx::AppendInDependencyOrder(objects, Source(), list);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no circle";
    }
};

TEST_F(DependencyOrder, EveryObjectComesAfterAllThatDependOnIt) {
    dependents["V1"] = {{"V2", ""}, {"T", "C"}};
    dependents["V2"] = {{"V3", ""}};
    dependents["T.C"] = {{"V3", ""}};
    kx::StringList list{"EARLIER"};
    kx::AppendInDependencyOrder({{"T", "C"}, {"V1", ""}, {"v2", ""}, {"V3", ""}}, Source(), list);
    EXPECT_EQ(list, (kx::StringList{"EARLIER", "V3", "T.C", "V2", "V1"}));
}

TEST_F(DependencyOrder, KeysAreComparedWithoutRegardToCase) {
    dependents["V1"] = {{"v2", ""}};
    kx::StringList list;
    kx::AppendInDependencyOrder({{"V1", ""}, {"V2", ""}}, Source(), list);
    EXPECT_EQ(list, (kx::StringList{"v2", "V1"}));
}

TEST_F(DependencyOrder, ACircleNamesTheChainFromTheOutermostObject) {
    dependents["A"] = {{"B", ""}};
    dependents["B"] = {{"T", "C"}};
    dependents["T.C"] = {{"a", ""}};
    const std::string headline = GetLocalizedString(lsCircularReferenceError);
    ASSERT_FALSE(headline.empty());
    EXPECT_EQ(CircleMessage({{"A", ""}}), headline + "\r\n  A,B,T.C,a");
    dependents.clear();
    dependents["SELF VIEW"] = {{"SELF VIEW", ""}};
    EXPECT_EQ(CircleMessage({{"SELF VIEW", ""}}), headline + "\r\n  \"SELF VIEW\",\"SELF VIEW\"");
}

TEST_F(DependencyOrder, ASharedDependentIsNoCircle) {
    dependents["A"] = {{"B", ""}, {"C", ""}};
    dependents["B"] = {{"D", ""}};
    dependents["C"] = {{"D", ""}};
    EXPECT_EQ(CircleMessage({{"A", ""}}), "no circle");
}

TEST_F(DependencyOrder, RunsInTimeLinearInTheObjects) {
    // 50,000 views in chains of ten, each used by the next: a walk that searched the list for every key would
    // take minutes.
    constexpr int kViews = 50000;
    std::vector<kx::ObjectRef> objects;
    for (int i = 0; i < kViews; ++i) {
        objects.push_back({"V" + std::to_string(i), ""});
        if (i % 10 != 9) dependents["V" + std::to_string(i)] = {{"V" + std::to_string(i + 1), ""}};
    }
    kx::StringList list;
    kx::AppendInDependencyOrder(objects, Source(), list);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kViews));
    EXPECT_EQ(list.front(), "V9");
    EXPECT_EQ(list[9], "V0");
    EXPECT_EQ(list.back(), "V49990");
}

}  // namespace
