// What a conversion checks of its own result: the records per table that the backup wrote against those the
// restore brought back, and the inventory of the work copy before the repairs against that of the result,
// object by object. A difference is either a change the conversion makes on purpose (with its reason), an
// object left commented, or a change or loss that nothing explains.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/kxGbakOutput.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "metadata/kxInventory.h"

namespace kx {

enum class ObjectState : std::uint8_t {
    Identical,
    Intended,   // changed or dropped on purpose
    Commented,  // left with its body commented out
    Changed,    // changed, and nothing explains it
    Missing,    // lost, and nothing explains it
    Added,      // only in the result
};
inline constexpr std::size_t kObjectStateCount = 6;

enum class ChangeReason : std::uint8_t {
    None,
    FunctionsSubstituted,     // calls of external functions renamed by the substitution list
    BlobDeclarationsToText,   // BLOB declarations in a body turned into text BLOBs
    FunctionDropped,          // an external function of the deletion list, built into Firebird 3.0
    BlobColumnToText,         // an untyped BLOB column holding text turned into a text BLOB
    SystemTableTrigger,       // a trigger on a system table, which Firebird 3.0 refuses
    GranteeIsTrigger,         // a privilege older servers recorded for a trigger as if it were a view's
    ProcedureKindSettled,     // a procedure older servers left of unknown kind, compiled again
    TextRedeclared,           // text its character set refuses, declared in another, every byte kept
    SourceTerminatorDropped,  // the closing semicolon of a view's source, which Firebird 3.0 does not store
    CollationReset,           // a collation Firebird 3.0 lacks, replaced by the character set's default
    FunctionKept,             // an external function of the deletion list the server would not drop
    ViewColumnsDerived,       // the column types of a view created again, as Firebird 3.0 derives them
    ParameterDefaultMoved,    // parameter defaults an older server kept in the parameters' domains
};

/// "identical", "intended", ... as the JSON report names them.
std::string_view ObjectStateName(ObjectState state);
/// "functions substituted", ... as the JSON report names them; empty for None.
std::string_view ChangeReasonName(ChangeReason reason);

struct ObjectFinding {
    InventoryKind Kind = InventoryKind::Table;
    std::string Key;
    ObjectState State = ObjectState::Identical;
    ChangeReason Reason = ChangeReason::None;
    /// What differs: "type: A -> B; source" for a change.
    std::string Detail;
};

struct RowFinding {
    std::string Table;
    std::int64_t Before = 0;
    std::int64_t After = 0;  // -1: the table is missing from the restore
};

struct Verification {
    /// Objects per state, for each kind that either side holds.
    std::map<InventoryKind, std::array<int, kObjectStateCount>> Counts;
    /// Every object that is not identical, by kind and key, and each function of the deletion list that
    /// stayed (identical, with the reason).
    std::vector<ObjectFinding> Findings;
    /// Tables whose records differ.
    std::vector<RowFinding> RowFindings;
    std::int64_t Tables = 0;
    std::int64_t Records = 0;

    int Count(InventoryKind kind, ObjectState state) const;
    /// A lost record or an object lost without a reason: the conversion has failed.
    bool Failed() const;
};

/// What the conversion did on purpose, so that the comparison can tell it from a loss.
struct IntendedChanges {
    StringList SubstitutionList;  // old function name = new name
    StringList DeleteUDFList;     // functions dropped before the backup
    StringList RedeclaredText;    // domains and columns ("TABLE.FIELD") declared in another character set
    StringList ResetCollations;   // columns whose collation, which Firebird 3.0 lacks, was reset
    std::map<std::string, std::string> KeptFunctions;  // functions of DeleteUDFList kept, with the reason
};

/// Compares the work copy before its repairs with the result; `recordsBefore` are the records the source
/// held (the first restore of a backup source, or the work backup), `recordsAfter` those the final restore
/// brought back. The work table is left out of the records.
Verification VerifyConversion(const Inventory& before, const Inventory& after,
                              const RecordCounts& recordsBefore, const RecordCounts& recordsAfter,
                              const IntendedChanges& intended);

}  // namespace kx
