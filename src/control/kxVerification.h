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

enum class TkxObjectState : std::uint8_t {
    Identical,
    Intended,   // changed or dropped on purpose
    Commented,  // left with its body commented out
    Changed,    // changed, and nothing explains it
    Missing,    // lost, and nothing explains it
    Added,      // only in the result
};
inline constexpr std::size_t kObjectStateCount = 6;

enum class TkxChangeReason : std::uint8_t {
    None,
    FunctionsSubstituted,    // calls of external functions renamed by the substitution list
    BlobDeclarationsToText,  // BLOB declarations in a body turned into text BLOBs
    FunctionDropped,         // an external function of the deletion list, built into Firebird 3.0
    BlobColumnToText,        // an untyped BLOB column holding text turned into a text BLOB
    SystemTableTrigger,      // a trigger on a system table, which Firebird 3.0 refuses
    GranteeIsTrigger,        // a privilege older servers recorded for a trigger as if it were a view's
    ProcedureKindSettled,    // a procedure older servers left of unknown kind, compiled again
};

/// "identical", "intended", ... as the JSON report names them.
std::string_view ObjectStateName(TkxObjectState state);
/// "functions substituted", ... as the JSON report names them; empty for None.
std::string_view ChangeReasonName(TkxChangeReason reason);

struct TkxObjectFinding {
    TkxInventoryKind Kind = TkxInventoryKind::Table;
    std::string Key;
    TkxObjectState State = TkxObjectState::Identical;
    TkxChangeReason Reason = TkxChangeReason::None;
    /// What differs: "type: A -> B; source" for a change.
    std::string Detail;
};

struct TkxRowFinding {
    std::string Table;
    std::int64_t Before = 0;
    std::int64_t After = 0;  // -1: the table is missing from the restore
};

struct TkxVerification {
    /// Objects per state, for each kind that either side holds.
    std::map<TkxInventoryKind, std::array<int, kObjectStateCount>> Counts;
    /// Every object that is not identical, by kind and key.
    std::vector<TkxObjectFinding> Findings;
    /// Tables whose records differ.
    std::vector<TkxRowFinding> RowFindings;
    std::int64_t Tables = 0;
    std::int64_t Records = 0;

    int Count(TkxInventoryKind kind, TkxObjectState state) const;
    /// A lost record or an object lost without a reason: the conversion has failed.
    bool Failed() const;
};

/// What the conversion did on purpose, so that the comparison can tell it from a loss.
struct TkxIntendedChanges {
    TStringList SubstitutionList;  // old function name = new name
    TStringList DeleteUDFList;     // functions dropped before the backup
};

/// Compares the work copy before its repairs with the result; `recordsBefore` are the records the source
/// held (the first restore of a backup source, or the work backup), `recordsAfter` those the final restore
/// brought back. The work table is left out of the records.
TkxVerification VerifyConversion(const TkxInventory& before, const TkxInventory& after,
                                 const TkxRecordCounts& recordsBefore, const TkxRecordCounts& recordsAfter,
                                 const TkxIntendedChanges& intended);
