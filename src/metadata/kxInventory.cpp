#include "metadata/kxInventory.h"

#include <functional>
#include <map>
#include <regex>
#include <set>

#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "firebird/kxFbCharset.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxSqlNames.h"
#include "metadata/detail/kxMetadataEditorTypes.h"

namespace kx {

namespace {

using worktable::kGenerator;
using worktable::kTable;
using worktable::kTrigger;
// Generators whose values are read by one statement.
constexpr std::size_t kGeneratorBatch = 100;

// The user's objects: system tables carry a flag (NULL on some older structures), and the prefixes mark the
// server's own objects where the flag does not.
bool IsServerName(const std::string& name) {
    return name.starts_with("RDB$") || name.starts_with("MON$") || name.starts_with("SEC$");
}

bool IsWorkObject(const std::string& name) {
    return name == kTable || name == kGenerator || name == kTrigger;
}

// One row of a query, its texts decoded.
class Row {
public:
    Row(const fb::Statement& statement, const fb::Charset& legacy) : statement_(statement), legacy_(legacy) {}

    std::string Text(const char* column) const {
        const std::string bytes = statement_.FieldByName(column).AsBytes();
        const std::string text = IsValidUtf8(bytes) ? bytes : legacy_.ToUtf8(bytes);
        return Trim(text);
    }
    std::int64_t Number(const char* column) const {
        const fb::FieldRef field = statement_.FieldByName(column);
        return field.IsNull() ? 0 : field.AsInteger();
    }
    bool IsNull(const char* column) const { return statement_.FieldByName(column).IsNull(); }

private:
    const fb::Statement& statement_;
    const fb::Charset& legacy_;
};

DomainType DomainTypeOf(const Row& row) {
    DomainType type;
    type.FieldType = row.Number("FTYPE");
    type.SubType = row.Number("FSUBTYPE");
    type.Precision = row.Number("FPRECISION");
    type.Scale = row.Number("FSCALE");
    type.Length = row.Number("FLENGTH");
    type.CharacterLength = row.IsNull("FCHARLENGTH") ? "" : std::to_string(row.Number("FCHARLENGTH"));
    type.BytesPerCharacter = row.Number("BYTESPERCHAR");
    type.SegmentLength = row.IsNull("SEGLENGTH") ? "" : std::to_string(row.Number("SEGLENGTH"));
    type.CharacterSet = row.Text("CHARSET");
    if (row.Number("COLLID") != 0) type.Collation = row.Text("COLLNAME");
    return type;
}

// The declaration of the row's type; a code no declaration exists for (arguments of stored functions carry
// none) is shown by its number. A character set the declaration does not show (a number's, a binary BLOB's)
// is added in brackets: the catalogue holds it, and a comparison of catalogues sees it change.
std::string TypeText(const Row& row) {
    const DomainType type = DomainTypeOf(row);
    std::string text;
    try {
        text = GetFieldTypeText(type);
    } catch (const std::runtime_error&) {
        text = "type " + std::to_string(type.FieldType);
    }
    if (!type.CharacterSet.empty() && text.find(" CHARACTER SET ") == std::string::npos) {
        text += " [CHARACTER SET " + type.CharacterSet + "]";
    }
    return text;
}

std::string Flag(bool value) { return value ? "yes" : "no"; }

class InventoryReader {
public:
    InventoryReader(fb::Connection& connection, fb::Transaction& transaction,
                    const std::string& legacyCharacterSet)
        : connection_(connection), transaction_(transaction), legacy_(legacyCharacterSet) {
        ReadSystemColumns();
    }

    Inventory Read() {
        ReadRelations();
        ReadRelationFields();
        ReadDomains();
        ReadProcedures();
        ReadFunctions();
        ReadTriggers();
        ReadConstraints();
        ReadIndices();
        ReadGenerators();
        ReadExceptions();
        ReadGrants();
        return std::move(inventory_);
    }

private:
    using RowHandler = std::function<void(const Row&)>;

    void Query(const std::string& sql, const RowHandler& handler) {
        fb::Statement statement(connection_, transaction_);
        statement.SetParamCheck(false);
        statement.SetSQL(sql);
        const Row row(statement, legacy_);
        for (statement.Execute(); !statement.Eof(); statement.Next()) handler(row);
    }

    // Which system columns this structure has, so that the queries name only those.
    void ReadSystemColumns() {
        Query(
            R"(SELECT RDB$RELATION_NAME AS REL, RDB$FIELD_NAME AS FLD
               FROM RDB$RELATION_FIELDS
               WHERE RDB$RELATION_NAME STARTING WITH 'RDB$')",
            [this](const Row& row) { systemColumns_.insert(row.Text("REL") + "." + row.Text("FLD")); });
    }

    // "alias.COLUMN" when the system table has the column, else a NULL of the given type.
    std::string Column(const char* table, const char* column, const char* alias, const char* nullType) const {
        if (systemColumns_.count(std::string(table) + "." + column)) return std::string(alias) + "." + column;
        return std::string("CAST(NULL AS ") + nullType + ")";
    }

    InventoryItem& Add(InventoryKind kind, const std::string& key) { return inventory_[kind][key]; }

    // The type columns of rdb$fields `f` with its character set `cs` and collation `cl`, named as
    // DomainTypeOf reads them.
    // InterBase 4 and 5 (ODS 8, 9) kept no precision and no length in characters.
    std::string TypeColumns(const std::string& collationId) const {
        return "f.RDB$FIELD_TYPE AS FTYPE, f.RDB$FIELD_SUB_TYPE AS FSUBTYPE, " +
               Column("RDB$FIELDS", "RDB$FIELD_PRECISION", "f", "SMALLINT") +
               " AS FPRECISION, f.RDB$FIELD_SCALE AS FSCALE, f.RDB$FIELD_LENGTH AS FLENGTH, " +
               Column("RDB$FIELDS", "RDB$CHARACTER_LENGTH", "f", "SMALLINT") +
               " AS FCHARLENGTH, f.RDB$SEGMENT_LENGTH AS SEGLENGTH, cs.RDB$CHARACTER_SET_NAME AS CHARSET,"
               " cs.RDB$BYTES_PER_CHARACTER AS BYTESPERCHAR, cl.RDB$COLLATION_NAME AS COLLNAME, " +
               collationId + " AS COLLID ";
    }
    static std::string TypeJoins(const std::string& collationId) {
        return " LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID"
               " LEFT JOIN RDB$COLLATIONS cl ON cl.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID"
               " AND cl.RDB$COLLATION_ID = " +
               collationId + " ";
    }

    void ReadRelations() {
        Query(
            "SELECT r.RDB$RELATION_NAME AS NAME, r.RDB$VIEW_SOURCE AS SRC, r.RDB$EXTERNAL_FILE AS EXT, "
            "r.RDB$OWNER_NAME AS OWNER, "
            "CASE WHEN r.RDB$VIEW_BLR IS NULL THEN 0 ELSE 1 END AS ISVIEW, " +
                Column("RDB$RELATIONS", "RDB$RELATION_TYPE", "r", "INTEGER") +
                " AS RTYPE FROM RDB$RELATIONS r WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0",
            [this](const Row& row) {
                const std::string name = row.Text("NAME");
                if (IsServerName(name) || name == kTable) return;
                if (row.Number("ISVIEW") != 0) {
                    views_.insert(name);
                    InventoryItem& view = Add(InventoryKind::View, name);
                    view.Attributes = {{"owner", row.Text("OWNER")}, {"columns", ""}, {kViewColumnTypes, ""}};
                    view.Source = row.Text("SRC");
                    return;
                }
                InventoryItem& table = Add(InventoryKind::Table, name);
                table.Attributes = {{"owner", row.Text("OWNER")},
                                    {"external file", row.Text("EXT")},
                                    {"relation type", std::to_string(row.Number("RTYPE"))}};
            });
    }

    void ReadRelationFields() {
        const std::string collationId = "COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0)";
        std::string relation;
        int place = 0;
        Query(
            "SELECT rf.RDB$RELATION_NAME AS REL, rf.RDB$FIELD_NAME AS FLD, rf.RDB$FIELD_SOURCE AS DOM,"
            " COALESCE(rf.RDB$NULL_FLAG, 0) + COALESCE(f.RDB$NULL_FLAG, 0) AS NOTNULL,"
            " rf.RDB$DEFAULT_SOURCE AS DEF, f.RDB$COMPUTED_SOURCE AS COMPUTED, " +
                TypeColumns(collationId) +
                "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE" +
                TypeJoins(collationId) +
                "WHERE COALESCE(rf.RDB$SYSTEM_FLAG, 0) = 0 "
                "ORDER BY rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION, rf.RDB$FIELD_NAME",
            [&](const Row& row) {
                const std::string table = row.Text("REL");
                if (IsServerName(table) || table == kTable) return;
                place = table == relation ? place + 1 : 0;
                relation = table;
                const std::string field = row.Text("FLD");
                if (views_.count(table)) {
                    AppendViewColumn(table, field, TypeText(row));
                    return;
                }
                const std::string key = table + "." + field;
                if (!row.IsNull("COMPUTED")) {
                    InventoryItem& computed = Add(InventoryKind::ComputedField, key);
                    computed.Attributes = {{"place", std::to_string(place)}, {"type", TypeText(row)}};
                    computed.Source = row.Text("COMPUTED");
                    return;
                }
                const std::string domain = row.Text("DOM");
                InventoryItem& column = Add(InventoryKind::Column, key);
                column.Attributes = {{"place", std::to_string(place)},
                                     {"type", TypeText(row)},
                                     {"not null", Flag(row.Number("NOTNULL") > 0)},
                                     {"domain", domain.starts_with("RDB$") ? "" : domain},
                                     {"default", row.Text("DEF")}};
            });
    }

    // The names, and apart from them the descriptors: a view created again derives its columns' types anew.
    void AppendViewColumn(const std::string& view, const std::string& field, const std::string& type) {
        auto& attributes = Add(InventoryKind::View, view).Attributes;
        const auto append = [](std::string& list, const std::string& item) {
            list += (list.empty() ? "" : ", ") + item;
        };
        append(attributes[1].second, field);
        append(attributes[2].second, field + " " + type);
    }

    void ReadDomains() {
        const std::string collationId = "COALESCE(f.RDB$COLLATION_ID, 0)";
        Query(
            "SELECT f.RDB$FIELD_NAME AS NAME, COALESCE(f.RDB$NULL_FLAG, 0) AS NOTNULL,"
            " f.RDB$DEFAULT_SOURCE AS DEF, f.RDB$VALIDATION_SOURCE AS CHK, " +
                TypeColumns(collationId) + "FROM RDB$FIELDS f" + TypeJoins(collationId) +
                "WHERE COALESCE(f.RDB$SYSTEM_FLAG, 0) = 0 AND f.RDB$COMPUTED_SOURCE IS NULL",
            [this](const Row& row) {
                const std::string name = row.Text("NAME");
                if (IsServerName(name)) return;
                InventoryItem& domain = Add(InventoryKind::Domain, name);
                domain.Attributes = {{"type", TypeText(row)},
                                     {"not null", Flag(row.Number("NOTNULL") > 0)},
                                     {"default", row.Text("DEF")}};
                domain.Source = row.Text("CHK");
            });
    }

    // Packaged routines (Firebird 3.0) are known by PACKAGE.NAME.
    std::string PackagedName(const Row& row, const std::string& name) const {
        const std::string package = row.Text("PKG");
        return package.empty() ? name : package + "." + name;
    }

    void ReadProcedures() {
        Query("SELECT p.RDB$PROCEDURE_NAME AS NAME, p.RDB$PROCEDURE_SOURCE AS SRC, " +
                  Column("RDB$PROCEDURES", "RDB$PACKAGE_NAME", "p", "VARCHAR(1)") + " AS PKG, " +
                  Column("RDB$PROCEDURES", "RDB$PROCEDURE_TYPE", "p", "INTEGER") +
                  " AS PTYPE FROM RDB$PROCEDURES p WHERE COALESCE(p.RDB$SYSTEM_FLAG, 0) = 0",
              [this](const Row& row) {
                  const std::string name = PackagedName(row, row.Text("NAME"));
                  InventoryItem& procedure = Add(InventoryKind::Procedure, name);
                  // Older servers left the type unknown; compiling the body again settles it.
                  const std::int64_t type = row.Number("PTYPE");
                  procedure.Attributes = {{"input", ""},
                                          {"output", ""},
                                          {"kind", type == 1   ? "selectable"
                                                   : type == 2 ? "executable"
                                                               : ""}};
                  procedure.Source = row.Text("SRC");
              });
        ReadProcedureParameters();
    }

    void ReadProcedureParameters() {
        const char* table = "RDB$PROCEDURE_PARAMETERS";
        const std::string collationId =
            "COALESCE(" + Column(table, "RDB$COLLATION_ID", "pp", "INTEGER") + ", f.RDB$COLLATION_ID, 0)";
        Query(
            "SELECT pp.RDB$PROCEDURE_NAME AS PROC, pp.RDB$PARAMETER_NAME AS NAME, pp.RDB$PARAMETER_TYPE AS "
            "PTYPE, pp.RDB$FIELD_SOURCE AS DOM, " +
                Column(table, "RDB$PACKAGE_NAME", "pp", "VARCHAR(1)") + " AS PKG, " +
                // Up to 2.1 a parameter's default and NOT NULL lay in its own (implicit) domain.
                "COALESCE(" + Column(table, "RDB$NULL_FLAG", "pp", "INTEGER") +
                ", 0) + CASE WHEN pp.RDB$FIELD_SOURCE STARTING 'RDB$' THEN COALESCE(f.RDB$NULL_FLAG, 0) ELSE 0 "
                "END AS NOTNULL, " +
                Column(table, "RDB$DEFAULT_SOURCE", "pp", "VARCHAR(1)") +
                " AS DEF, CASE WHEN pp.RDB$FIELD_SOURCE STARTING 'RDB$' THEN f.RDB$DEFAULT_SOURCE END AS DOMDEF, " +
                Column(table, "RDB$PARAMETER_MECHANISM", "pp", "INTEGER") + " AS MECH, " +
                Column(table, "RDB$RELATION_NAME", "pp", "VARCHAR(1)") + " AS TREL, " +
                Column(table, "RDB$FIELD_NAME", "pp", "VARCHAR(1)") + " AS TFLD, " +
                TypeColumns(collationId) +
                "FROM RDB$PROCEDURE_PARAMETERS pp JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = pp.RDB$FIELD_SOURCE" +
                TypeJoins(collationId) +
                "ORDER BY pp.RDB$PROCEDURE_NAME, pp.RDB$PARAMETER_TYPE, "
                "pp.RDB$PARAMETER_NUMBER",
            [this](const Row& row) {
                auto found = inventory_[InventoryKind::Procedure].find(PackagedName(row, row.Text("PROC")));
                if (found == inventory_[InventoryKind::Procedure].end()) return;
                std::string& list = found->second.Attributes[row.Number("PTYPE") == 0 ? 0 : 1].second;
                if (!list.empty()) list += ", ";
                list += ParameterText(row);
            });
    }

    static std::string ParameterText(const Row& row) {
        std::string text = row.Text("NAME") + " " + TypeText(row);
        const std::string domain = row.Text("DOM");
        const std::string column = row.Text("TREL");
        if (!column.empty())
            text += " TYPE OF COLUMN " + column + "." + row.Text("TFLD");
        else if (!domain.starts_with("RDB$"))
            text += (row.Number("MECH") == 1 ? " TYPE OF " : " DOMAIN ") + domain;
        if (row.Number("NOTNULL") != 0) text += " NOT NULL";
        const std::string defaultValue = row.Text("DEF");
        const std::string domainDefault = row.Text("DOMDEF");
        if (!defaultValue.empty()) {
            text += " " + defaultValue;
        } else if (!domainDefault.empty()) {
            text += " " + domainDefault + std::string(kDefaultInDomain);
        }
        return text;
    }

    void ReadFunctions() {
        const char* table = "RDB$FUNCTIONS";
        Query(
            "SELECT fn.RDB$FUNCTION_NAME AS NAME, fn.RDB$MODULE_NAME AS MODULE, fn.RDB$ENTRYPOINT AS ENTRY, "
            "fn.RDB$RETURN_ARGUMENT AS RET, " +
                Column(table, "RDB$PACKAGE_NAME", "fn", "VARCHAR(1)") + " AS PKG, " +
                Column(table, "RDB$FUNCTION_SOURCE", "fn", "VARCHAR(1)") +
                " AS SRC FROM RDB$FUNCTIONS fn WHERE COALESCE(fn.RDB$SYSTEM_FLAG, 0) = 0",
            [this](const Row& row) {
                InventoryItem& function = Add(InventoryKind::Function, PackagedName(row, row.Text("NAME")));
                function.Attributes = {{"module", row.Text("MODULE")},
                                       {"entry point", row.Text("ENTRY")},
                                       {"returns", std::to_string(row.Number("RET"))},
                                       {"arguments", ""}};
                function.Source = row.Text("SRC");
            });
        const std::string collationId = "CAST(0 AS INTEGER)";
        Query(
            "SELECT fa.RDB$FUNCTION_NAME AS FUNC, fa.RDB$ARGUMENT_POSITION AS POS, fa.RDB$MECHANISM AS MECH, " +
                Column("RDB$FUNCTION_ARGUMENTS", "RDB$PACKAGE_NAME", "fa", "VARCHAR(1)") +
                " AS PKG, fa.RDB$FIELD_TYPE AS FTYPE, fa.RDB$FIELD_SUB_TYPE AS FSUBTYPE, " +
                Column("RDB$FUNCTION_ARGUMENTS", "RDB$FIELD_PRECISION", "fa", "SMALLINT") +
                " AS FPRECISION, fa.RDB$FIELD_SCALE AS FSCALE, fa.RDB$FIELD_LENGTH AS FLENGTH, " +
                Column("RDB$FUNCTION_ARGUMENTS", "RDB$CHARACTER_LENGTH", "fa", "SMALLINT") +
                " AS FCHARLENGTH, CAST(NULL AS INTEGER) AS SEGLENGTH, "
                "cs.RDB$CHARACTER_SET_NAME AS CHARSET, cs.RDB$BYTES_PER_CHARACTER AS BYTESPERCHAR, "
                "CAST(NULL AS VARCHAR(1)) AS COLLNAME, " +
                collationId +
                " AS COLLID FROM RDB$FUNCTION_ARGUMENTS fa LEFT JOIN RDB$CHARACTER_SETS cs "
                "ON cs.RDB$CHARACTER_SET_ID = fa.RDB$CHARACTER_SET_ID "
                "ORDER BY fa.RDB$FUNCTION_NAME, fa.RDB$ARGUMENT_POSITION",
            [this](const Row& row) {
                auto& functions = inventory_[InventoryKind::Function];
                const auto found = functions.find(PackagedName(row, row.Text("FUNC")));
                if (found == functions.end()) return;
                std::string& list = found->second.Attributes.back().second;
                if (!list.empty()) list += ", ";
                // Arguments of stored functions have no type here (they name a domain); their source tells.
                const std::string type = TypeText(row);
                list += std::to_string(row.Number("POS")) + ":" + type + " by " +
                        std::to_string(row.Number("MECH"));
            });
    }

    void ReadTriggers() {
        Query(
            R"(SELECT t.RDB$TRIGGER_NAME AS NAME, t.RDB$RELATION_NAME AS REL, t.RDB$TRIGGER_TYPE AS TTYPE,
                      t.RDB$TRIGGER_SEQUENCE AS SEQ, COALESCE(t.RDB$TRIGGER_INACTIVE, 0) AS INACTIVE,
                      t.RDB$TRIGGER_SOURCE AS SRC
               FROM RDB$TRIGGERS t
               WHERE COALESCE(t.RDB$SYSTEM_FLAG, 0) = 0
                 AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS c
                                 WHERE c.RDB$TRIGGER_NAME = t.RDB$TRIGGER_NAME))",
            [this](const Row& row) {
                const std::string name = row.Text("NAME");
                if (name == kTrigger) return;
                InventoryItem& trigger = Add(InventoryKind::Trigger, name);
                trigger.Attributes = {{"relation", row.Text("REL")},
                                      {"type", std::to_string(row.Number("TTYPE"))},
                                      {"position", std::to_string(row.Number("SEQ"))},
                                      {"active", Flag(row.Number("INACTIVE") == 0)}};
                trigger.Source = row.Text("SRC");
            });
    }

    void ReadConstraints() {
        // A CHECK's text lies in its triggers (both carry the same); a NOT NULL names its column there.
        Query(
            R"(SELECT rc.RDB$CONSTRAINT_NAME AS NAME, rc.RDB$CONSTRAINT_TYPE AS CTYPE,
                      rc.RDB$RELATION_NAME AS REL, rc.RDB$INDEX_NAME AS IDX, ref.RDB$CONST_NAME_UQ AS REFERS,
                      ref.RDB$UPDATE_RULE AS ONUPDATE, ref.RDB$DELETE_RULE AS ONDELETE,
                      (SELECT MIN(cc.RDB$TRIGGER_NAME) FROM RDB$CHECK_CONSTRAINTS cc
                       WHERE cc.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME) AS CHECKED,
                      (SELECT MIN(t.RDB$TRIGGER_SOURCE)
                       FROM RDB$CHECK_CONSTRAINTS cc
                         JOIN RDB$TRIGGERS t ON t.RDB$TRIGGER_NAME = cc.RDB$TRIGGER_NAME
                       WHERE cc.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME) AS SRC
               FROM RDB$RELATION_CONSTRAINTS rc
                 LEFT JOIN RDB$REF_CONSTRAINTS ref ON ref.RDB$CONSTRAINT_NAME = rc.RDB$CONSTRAINT_NAME)",
            [this](const Row& row) {
                const std::string relation = row.Text("REL");
                if (IsServerName(relation) || relation == kTable) return;
                const std::string name = row.Text("NAME");
                const std::string type = row.Text("CTYPE");
                if (type == "CHECK") {
                    InventoryItem& check = Add(InventoryKind::Check, name);
                    check.Attributes = {{"relation", relation}};
                    check.Source = row.Text("SRC");
                    return;
                }
                if (type == "NOT NULL") {
                    // Named by the server alone: what counts is the column it keeps from NULLs.
                    const std::string column = relation + "." + row.Text("CHECKED");
                    Add(InventoryKind::Constraint, "NOT NULL " + column).Attributes = {{"type", type}};
                    return;
                }
                InventoryItem& constraint = Add(InventoryKind::Constraint, name);
                constraint.Attributes = {{"type", type}, {"relation", relation}, {"index", row.Text("IDX")}};
                if (type == "FOREIGN KEY") {
                    constraint.Attributes.push_back({"references", row.Text("REFERS")});
                    constraint.Attributes.push_back({"on update", row.Text("ONUPDATE")});
                    constraint.Attributes.push_back({"on delete", row.Text("ONDELETE")});
                }
            });
    }

    void ReadIndices() {
        Query(
            R"(SELECT i.RDB$INDEX_NAME AS NAME, i.RDB$RELATION_NAME AS REL,
                      COALESCE(i.RDB$UNIQUE_FLAG, 0) AS UNIQ, COALESCE(i.RDB$INDEX_TYPE, 0) AS DESCENDING,
                      COALESCE(i.RDB$INDEX_INACTIVE, 0) AS INACTIVE, i.RDB$EXPRESSION_SOURCE AS EXPR,
                      i.RDB$FOREIGN_KEY AS FK
               FROM RDB$INDICES i
               WHERE COALESCE(i.RDB$SYSTEM_FLAG, 0) = 0)",
            [this](const Row& row) {
                const std::string relation = row.Text("REL");
                if (IsServerName(relation) || relation == kTable) return;
                InventoryItem& index = Add(InventoryKind::Index, row.Text("NAME"));
                index.Attributes = {{"relation", relation},
                                    {"unique", Flag(row.Number("UNIQ") != 0)},
                                    {"descending", Flag(row.Number("DESCENDING") != 0)},
                                    {"active", Flag(row.Number("INACTIVE") == 0)},
                                    {"foreign key", row.Text("FK")},
                                    {"segments", ""}};
                index.Source = row.Text("EXPR");
            });
        Query(
            R"(SELECT s.RDB$INDEX_NAME AS NAME, s.RDB$FIELD_NAME AS FLD
               FROM RDB$INDEX_SEGMENTS s
               ORDER BY s.RDB$INDEX_NAME, s.RDB$FIELD_POSITION)",
            [this](const Row& row) {
                auto& indices = inventory_[InventoryKind::Index];
                const auto found = indices.find(row.Text("NAME"));
                if (found == indices.end()) return;
                std::string& segments = found->second.Attributes.back().second;
                segments += (segments.empty() ? "" : ", ") + row.Text("FLD");
            });
    }

    void ReadGenerators() {
        std::vector<std::string> names;
        Query(
            "SELECT g.RDB$GENERATOR_NAME AS NAME FROM RDB$GENERATORS g WHERE COALESCE(g.RDB$SYSTEM_FLAG, 0) = 0",
            [&names](const Row& row) {
                const std::string name = row.Text("NAME");
                if (!IsServerName(name) && name != kGenerator) names.push_back(name);
            });
        // The values, a batch of generators per statement.
        for (std::size_t first = 0; first < names.size(); first += kGeneratorBatch) {
            std::string sql;
            const std::size_t end = std::min(names.size(), first + kGeneratorBatch);
            for (std::size_t i = first; i < end; ++i) {
                if (!sql.empty()) sql += " UNION ALL ";
                sql += "SELECT CAST(" + std::to_string(i) + " AS INTEGER) AS N, GEN_ID(" +
                       QuoteIdentifier(names[i], connection_.Dialect()) + ", 0) AS V FROM RDB$DATABASE";
            }
            Query(sql, [&](const Row& row) {
                Add(InventoryKind::Generator, names[static_cast<std::size_t>(row.Number("N"))]).Attributes = {
                    {"value", std::to_string(row.Number("V"))}};
            });
        }
    }

    void ReadExceptions() {
        Query("SELECT e.RDB$EXCEPTION_NAME AS NAME, e.RDB$MESSAGE AS MSG FROM RDB$EXCEPTIONS e",
              [this](const Row& row) {
                  Add(InventoryKind::Exception, row.Text("NAME")).Attributes = {{"message", row.Text("MSG")}};
              });
    }

    void ReadGrants() {
        Query(
            R"(SELECT p.RDB$USER AS USR, p.RDB$USER_TYPE AS UTYPE, p.RDB$PRIVILEGE AS PRIV,
                      COALESCE(p.RDB$GRANT_OPTION, 0) AS OPT, p.RDB$RELATION_NAME AS OBJ,
                      p.RDB$FIELD_NAME AS FLD, p.RDB$GRANTOR AS GRANTOR, p.RDB$OBJECT_TYPE AS OTYPE
               FROM RDB$USER_PRIVILEGES p)",
            [this](const Row& row) {
                const std::string object = row.Text("OBJ");
                if (IsServerName(object) || IsWorkObject(object)) return;
                const std::string field = row.Text("FLD");
                const std::string key = row.Text("PRIV") + " ON " + std::to_string(row.Number("OTYPE")) +
                                        ":" + object + (field.empty() ? "" : "." + field) + " TO " +
                                        std::to_string(row.Number("UTYPE")) + ":" + row.Text("USR") +
                                        (row.Number("OPT") != 0 ? " WITH GRANT OPTION" : "");
                Add(InventoryKind::Grant, key).Attributes = {
                    {"object", object}, {"grantee", row.Text("USR")}, {"grantor", row.Text("GRANTOR")}};
            });
    }

    fb::Connection& connection_;
    fb::Transaction& transaction_;
    const fb::Charset legacy_;
    std::set<std::string> systemColumns_;
    std::set<std::string> views_;
    Inventory inventory_;
};

}  // namespace

namespace {

// RDB$PRIVILEGE's letters.
std::string PrivilegeWord(std::string_view letter) {
    static const std::map<std::string_view, std::string_view> words = {
        {"S", "SELECT"},  {"I", "INSERT"}, {"U", "UPDATE"}, {"D", "DELETE"}, {"R", "REFERENCES"},
        {"X", "EXECUTE"}, {"G", "USAGE"},  {"C", "CREATE"}, {"L", "ALTER"},  {"O", "DROP"}};
    const auto found = words.find(letter);
    return std::string(found != words.end() ? found->second : letter);
}

// What stands before an object's name in a grant, by RDB$OBJECT_TYPE; tables and views have no word, users
// have none either.
std::string ObjectWord(int type) {
    switch (type) {
        case 0:
        case 8:
            return "";
        case 1:
            return "VIEW ";
        case 2:
            return "TRIGGER ";
        case 5:
            return "PROCEDURE ";
        case 7:
            return "EXCEPTION ";
        case 9:
            return "DOMAIN ";
        case 11:
            return "CHARACTER SET ";
        case 13:
            return "ROLE ";
        case 14:
            return "SEQUENCE ";
        case 15:
            return "FUNCTION ";
        case 17:
            return "COLLATION ";
        case 18:
            return "PACKAGE ";
    }
    return "OBJECT TYPE " + std::to_string(type) + " ";
}

}  // namespace

std::string GrantStatement(std::string_view key) {
    static const std::regex grant(
        R"((\w+) ON (\d+):(.*?)(?:\.([^.]*))? TO (\d+):(.*?)( WITH GRANT OPTION)?)");
    std::match_results<std::string_view::const_iterator> part;
    if (!std::regex_match(key.begin(), key.end(), part, grant)) return std::string(key);
    const std::string option = part[7].matched ? part[7].str() : "";
    const std::string grantee = ObjectWord(std::stoi(part[5].str())) + part[6].str();
    // Membership of a role is a grant of the role itself.
    if (part[1] == "M") {
        return "GRANT " + part[3].str() + " TO " + grantee + (option.empty() ? "" : " WITH ADMIN OPTION");
    }
    const std::string column = part[4].matched ? " (" + part[4].str() + ")" : "";
    return "GRANT " + PrivilegeWord(part[1].str()) + column + " ON " + ObjectWord(std::stoi(part[2].str())) +
           part[3].str() + " TO " + grantee + option;
}

const std::vector<InventoryKind> kInventoryKinds = {
    InventoryKind::Table,      InventoryKind::Column,        InventoryKind::Domain,
    InventoryKind::View,       InventoryKind::ComputedField, InventoryKind::Procedure,
    InventoryKind::Function,   InventoryKind::Trigger,       InventoryKind::Check,
    InventoryKind::Constraint, InventoryKind::Index,         InventoryKind::Generator,
    InventoryKind::Exception,  InventoryKind::Grant,
};

std::string_view InventoryKindName(InventoryKind kind) {
    switch (kind) {
        case InventoryKind::Table:
            return "tables";
        case InventoryKind::Column:
            return "columns";
        case InventoryKind::Domain:
            return "domains";
        case InventoryKind::View:
            return "views";
        case InventoryKind::ComputedField:
            return "computed fields";
        case InventoryKind::Procedure:
            return "procedures";
        case InventoryKind::Function:
            return "functions";
        case InventoryKind::Trigger:
            return "triggers";
        case InventoryKind::Check:
            return "check constraints";
        case InventoryKind::Constraint:
            return "constraints";
        case InventoryKind::Index:
            return "indices";
        case InventoryKind::Generator:
            return "generators";
        case InventoryKind::Exception:
            return "exceptions";
        case InventoryKind::Grant:
            return "grants";
    }
    return "objects";
}

std::string InventoryItem::Attribute(std::string_view name) const {
    for (const auto& [key, value] : Attributes) {
        if (key == name) return value;
    }
    return "";
}

Inventory ReadInventory(fb::Connection& connection, fb::Transaction& transaction,
                        const std::string& legacyCharacterSet) {
    return InventoryReader(connection, transaction, legacyCharacterSet).Read();
}

}  // namespace kx
