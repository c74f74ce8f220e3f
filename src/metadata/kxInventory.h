// What a database holds, object by object, read from its system tables so that the conversion can compare the
// work copy before its repairs with the result after them: the kinds of object, their attributes in a form
// that compares across server versions, and their SQL source texts as UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx::fb {
class Connection;
class Transaction;
}  // namespace kx::fb

namespace kx {

enum class InventoryKind : std::uint8_t {
    Table,
    Column,
    Domain,
    View,
    ComputedField,
    Procedure,
    Function,
    Trigger,
    Check,
    Constraint,
    Index,
    Generator,
    Exception,
    Grant,
};

/// Every kind, in the order reports list them.
extern const std::vector<InventoryKind> kInventoryKinds;
/// "tables", "columns", ... as the JSON report names them.
std::string_view InventoryKindName(InventoryKind kind);

/// One object: named attributes in a fixed order, and its SQL source (trimmed; empty for kinds without one).
struct InventoryItem {
    std::vector<std::pair<std::string, std::string>> Attributes;
    std::string Source;

    bool operator==(const InventoryItem&) const = default;
    /// The attribute's value; empty when it has none.
    std::string Attribute(std::string_view name) const;
};

/// A view's attribute with its columns' descriptors: "NAME TYPE" joined by ", ".
inline constexpr const char* kViewColumnTypes = "column types";
/// Follows a parameter's default that an older server kept in the parameter's own domain, not on the
/// parameter.
inline constexpr std::string_view kDefaultInDomain = " [in the parameter's domain]";

/// Objects by kind and by key: the name, RELATION.FIELD for columns and computed fields, a grant's whole
/// description for grants.
using Inventory = std::map<InventoryKind, std::map<std::string, InventoryItem>>;

/// A grant's key ("S ON 0:T TO 8:U WITH GRANT OPTION") as the SQL that gives it ("GRANT SELECT ON T TO U WITH
/// GRANT OPTION"); a key of another form comes back as it is.
std::string GrantStatement(std::string_view key);

/// Reads the inventory of the user's objects; the conversion's own work table, its generator and trigger are
/// left out. The connection's character set must be NONE, so that names and texts come as stored: text that
/// is valid UTF-8 is taken as it is, other text (metadata written by servers older than 2.1 in the client's
/// character set) as `legacyCharacterSet`. Works on every on-disk structure from 10 on: a column a system
/// table lacks reads as empty.
Inventory ReadInventory(fb::Connection& connection, fb::Transaction& transaction,
                        const std::string& legacyCharacterSet);

}  // namespace kx
