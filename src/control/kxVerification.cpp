#include "control/kxVerification.h"

#include <algorithm>
#include <regex>
#include <set>

#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "metadata/kxMetadataText.h"

namespace kx {

namespace {

constexpr std::size_t kDetailLimit = 300;
constexpr const char* kProcedureKind = "kind";

std::size_t Index(ObjectState state) { return static_cast<std::size_t>(state); }

// Line ends as one character: a text the conversion wrote back may end its lines otherwise.
std::string NormalizedSource(const std::string& source) {
    std::string text;
    text.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') {
            text += '\n';
            if (i + 1 < source.size() && source[i + 1] == '\n') ++i;
        } else {
            text += source[i];
        }
    }
    return Trim(text);
}

bool SameSource(const std::string& a, const std::string& b) {
    return NormalizedSource(a) == NormalizedSource(b);
}

std::string Shortened(const std::string& text) {
    return text.size() <= kDetailLimit ? text : text.substr(0, kDetailLimit) + "...";
}

// "name: before -> after" for each attribute that differs, and "source" when the texts differ.
std::string DifferenceText(const InventoryItem& before, const InventoryItem& after) {
    std::string detail;
    const auto add = [&detail](const std::string& part) { detail += (detail.empty() ? "" : "; ") + part; };
    for (const auto& [name, value] : before.Attributes) {
        const std::string now = after.Attribute(name);
        if (now != value) add(name + ": " + Shortened(value) + " -> " + Shortened(now));
    }
    if (!SameSource(before.Source, after.Source)) add("source");
    return detail;
}

bool SameAttributes(const InventoryItem& before, const InventoryItem& after) {
    return before.Attributes == after.Attributes;
}

// A declaration with every BLOB type reduced to the word: what the BLOB declaration rewrite may change.
std::string WithoutBlobTypes(const std::string& text) {
    static const std::regex blob(R"(BLOB SUB_TYPE -?\w+( SEGMENT SIZE \d+)?( CHARACTER SET \w+)?)");
    return std::regex_replace(text, blob, "BLOB");
}

// The parameters differ at most in BLOB types, as the rewrite of a commented body's declarations leaves them.
bool SameButBlobTypes(const InventoryItem& before, const InventoryItem& after) {
    if (before.Attributes.size() != after.Attributes.size()) return false;
    for (std::size_t i = 0; i < before.Attributes.size(); ++i) {
        if (before.Attributes[i].first != after.Attributes[i].first ||
            WithoutBlobTypes(before.Attributes[i].second) != WithoutBlobTypes(after.Attributes[i].second)) {
            return false;
        }
    }
    return true;
}

bool Listed(const StringList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&name](const std::string& entry) {
        return SameText(Trim(entry.substr(0, entry.find('='))), name);
    });
}

// A body the conversion rewrote on purpose: its text as the repairs leave it equals the result.
ChangeReason RewrittenBody(const InventoryItem& before, const InventoryItem& after,
                           const IntendedChanges& intended) {
    std::string text = before.Source;
    const bool blobs = RewriteBlobDeclarations(text);
    std::string substituted = text;
    ReplaceSubstitutions(substituted, intended.SubstitutionList);
    if (!SameSource(substituted, after.Source)) return ChangeReason::None;
    return substituted != text ? ChangeReason::FunctionsSubstituted
           : blobs             ? ChangeReason::BlobDeclarationsToText
                               : ChangeReason::None;
}

bool BlobColumnTurnedToText(const InventoryItem& before, const InventoryItem& after) {
    for (const auto& [name, value] : before.Attributes) {
        const std::string now = after.Attribute(name);
        if (now == value) continue;
        if (name != "type" || !value.starts_with("BLOB SUB_TYPE 0") || !now.starts_with("BLOB SUB_TYPE 1")) {
            return false;
        }
    }
    return SameSource(before.Source, after.Source);
}

const std::regex kCharacterSetAndCollation(R"( +(CHARACTER SET|COLLATE) +\S+)");
const std::regex kCollation(R"( +COLLATE +\S+)");

// Whether the declared type differs in nothing but what `part` finds, the rest being the same.
bool OnlyTypePartDiffers(const InventoryItem& before, const InventoryItem& after, const std::regex& part) {
    for (const auto& [name, value] : before.Attributes) {
        const std::string now = after.Attribute(name);
        const bool same = name == "type"
                              ? std::regex_replace(now, part, "") == std::regex_replace(value, part, "")
                              : now == value;
        if (!same) return false;
    }
    return SameSource(before.Source, after.Source);
}

// Older servers kept the semicolon that closed the statement in a view's source; Firebird 3.0 stores the
// source without it.
bool OnlyTerminatorDropped(const InventoryItem& before, const InventoryItem& after) {
    std::string source = NormalizedSource(before.Source);
    if (!source.ends_with(';')) return false;
    source.pop_back();
    return NormalizedSource(source) == NormalizedSource(after.Source);
}

// The attributes differ in the one named alone, the sources not at all or by the closing semicolon.
bool OnlyViewColumnTypesDiffer(const InventoryItem& before, const InventoryItem& after) {
    for (const auto& [name, value] : before.Attributes) {
        if (name != kViewColumnTypes && after.Attribute(name) != value) return false;
    }
    return SameSource(before.Source, after.Source) || OnlyTerminatorDropped(before, after);
}

// The work copy with every parameter default on its parameter, where Firebird 3.0 keeps a default the
// procedure's declaration gives it.
InventoryItem WithDefaultsOnTheirParameters(InventoryItem item) {
    for (auto& [name, value] : item.Attributes) {
        for (auto at = value.find(kDefaultInDomain); at != std::string::npos;
             at = value.find(kDefaultInDomain))
            value.erase(at, kDefaultInDomain.size());
    }
    return item;
}

bool Contains(const StringList& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The result as the work copy would show it if older servers had known the procedure's kind.
InventoryItem WithKindOf(const InventoryItem& before, InventoryItem after) {
    for (auto& [name, value] : after.Attributes) {
        if (name == kProcedureKind) value = before.Attribute(kProcedureKind);
    }
    return after;
}

ObjectFinding ClassifyChange(InventoryKind kind, const std::string& key, const InventoryItem& before,
                             const InventoryItem& after, const IntendedChanges& intended);

// A procedure of unknown kind gets one when it is compiled again: that alone is no change of the user's.
ObjectFinding ClassifyProcedureChange(const std::string& key, const InventoryItem& before,
                                      const InventoryItem& after, const IntendedChanges& intended) {
    const InventoryItem settled = WithKindOf(before, after);
    ObjectFinding finding = ClassifyChange(InventoryKind::Procedure, key, before, settled, intended);
    finding.Detail = DifferenceText(before, after);
    if (SameAttributes(before, settled) && SameSource(before.Source, settled.Source)) {
        finding.State = ObjectState::Intended;
        finding.Reason = ChangeReason::ProcedureKindSettled;
    }
    return finding;
}

// A procedure declared again keeps the defaults an older server put in its parameters' own domains on the
// parameters.
ObjectFinding ClassifyMovedDefaults(const std::string& key, const InventoryItem& before,
                                    const InventoryItem& moved, const InventoryItem& after,
                                    const IntendedChanges& intended) {
    if (SameAttributes(moved, after) && SameSource(moved.Source, after.Source)) {
        return {InventoryKind::Procedure, key, ObjectState::Intended, ChangeReason::ParameterDefaultMoved,
                DifferenceText(before, after)};
    }
    ObjectFinding finding = ClassifyChange(InventoryKind::Procedure, key, moved, after, intended);
    finding.Detail = DifferenceText(before, after);
    return finding;
}

ObjectFinding ClassifyChange(InventoryKind kind, const std::string& key, const InventoryItem& before,
                             const InventoryItem& after, const IntendedChanges& intended) {
    if (kind == InventoryKind::Procedure) {
        const InventoryItem moved = WithDefaultsOnTheirParameters(before);
        if (moved != before) return ClassifyMovedDefaults(key, before, moved, after, intended);
    }
    if (kind == InventoryKind::Procedure && before.Attribute(kProcedureKind).empty() &&
        !after.Attribute(kProcedureKind).empty()) {
        return ClassifyProcedureChange(key, before, after, intended);
    }
    ObjectFinding finding{kind, key, ObjectState::Changed, ChangeReason::None, DifferenceText(before, after)};
    if (after.Source.find(kOpeningMarker) != std::string::npos) {
        finding.State = ObjectState::Commented;
        return finding;
    }
    const bool body = kind == InventoryKind::Procedure || kind == InventoryKind::Trigger ||
                      kind == InventoryKind::Check || kind == InventoryKind::Domain;
    if (body && SameAttributes(before, after)) finding.Reason = RewrittenBody(before, after, intended);
    if (body && !SameAttributes(before, after) && SameButBlobTypes(before, after)) {
        const ChangeReason bodyReason = RewrittenBody(before, after, intended);
        finding.Reason = bodyReason != ChangeReason::None || SameSource(before.Source, after.Source)
                             ? ChangeReason::BlobDeclarationsToText
                             : ChangeReason::None;
    }
    if (kind == InventoryKind::Column && BlobColumnTurnedToText(before, after)) {
        finding.Reason = ChangeReason::BlobColumnToText;
    }
    if (kind == InventoryKind::View && SameAttributes(before, after) &&
        OnlyTerminatorDropped(before, after)) {
        finding.Reason = ChangeReason::SourceTerminatorDropped;
    }
    if (kind == InventoryKind::View && !SameAttributes(before, after) &&
        OnlyViewColumnTypesDiffer(before, after)) {
        finding.Reason = ChangeReason::ViewColumnsDerived;
    }
    if ((kind == InventoryKind::Column || kind == InventoryKind::Domain) &&
        OnlyTypePartDiffers(before, after, kCharacterSetAndCollation) &&
        Contains(intended.RedeclaredText, key)) {
        finding.Reason = ChangeReason::TextRedeclared;
    }
    if (kind == InventoryKind::Column && OnlyTypePartDiffers(before, after, kCollation) &&
        Contains(intended.ResetCollations, key)) {
        finding.Reason = ChangeReason::CollationReset;
    }
    if (finding.Reason != ChangeReason::None) finding.State = ObjectState::Intended;
    return finding;
}

// Objects gone on purpose, by name: the privileges on them and granted to them go with them.
using DroppedObjects = std::map<std::string, ChangeReason>;

ChangeReason LossReason(InventoryKind kind, const std::string& key, const InventoryItem& before,
                        const IntendedChanges& intended, const DroppedObjects& dropped) {
    if (kind == InventoryKind::Function && Listed(intended.DeleteUDFList, key)) {
        return ChangeReason::FunctionDropped;
    }
    if (kind == InventoryKind::Trigger && before.Attribute("relation").starts_with("RDB$")) {
        return ChangeReason::SystemTableTrigger;
    }
    if (kind == InventoryKind::Grant) {
        for (const char* end : {"object", "grantee"}) {
            const auto found = dropped.find(before.Attribute(end));
            if (found != dropped.end()) return found->second;
        }
    }
    return ChangeReason::None;
}

// The rights Firebird 3.0 gives on every restore of an older structure, which knew none of them: USAGE on
// exceptions, domains, character sets, sequences and collations, EXECUTE on external functions, to PUBLIC
// and to the owner with the grant option, and the owner's rights to create objects.
bool GivenOnEveryRestore(const std::string& grant) {
    static const std::regex given(
        R"(([GX] ON (7|9|11|14|15|17):.*|\w+ ON 20:.*) TO 8:[^ ]+( WITH GRANT OPTION)?)");
    return std::regex_match(grant, given);
}

// Such a right in a structure of Firebird 3.0 is given anew by the restore, without the grantor it had: a
// plain restore does the same.
bool GivenAgainOnRestore(const std::string& grant, const InventoryItem& before, const InventoryItem& after) {
    if (!GivenOnEveryRestore(grant)) return false;
    InventoryItem withGrantor = after;
    for (auto& [name, value] : withGrantor.Attributes) {
        if (name == "grantor" && value.empty()) value = before.Attribute("grantor");
    }
    return withGrantor == before;
}

void VerifyRecords(const RecordCounts& before, const RecordCounts& after, Verification& verification) {
    for (const auto& [table, records] : before) {
        if (table == worktable::kTable) continue;
        ++verification.Tables;
        verification.Records += records;
        // A restore names only the tables it has records for.
        const auto restored = after.find(table);
        const std::int64_t now = restored != after.end() ? restored->second : records == 0 ? 0 : -1;
        if (now != records) verification.RowFindings.push_back({table, records, now});
    }
}

void VerifyKind(InventoryKind kind, const std::map<std::string, InventoryItem>& before,
                const std::map<std::string, InventoryItem>& after, const IntendedChanges& intended,
                DroppedObjects& dropped, Verification& verification) {
    auto& counts = verification.Counts[kind];
    const auto record = [&](ObjectFinding finding) {
        ++counts[Index(finding.State)];
        if (finding.State != ObjectState::Identical) verification.Findings.push_back(std::move(finding));
    };
    std::set<std::string> matched;  // keys of the result that stand for another key of the work copy
    for (const auto& [key, item] : before) {
        const auto found = after.find(key);
        if (found == after.end() && kind == InventoryKind::Grant) {
            // The same privilege granted to the trigger of that name, as the conversion grants it again.
            const std::string toTrigger = std::regex_replace(key, std::regex(" TO 1:"), " TO 2:");
            if (toTrigger != key && after.count(toTrigger)) {
                if (!before.count(toTrigger)) matched.insert(toTrigger);
                record({kind, key, ObjectState::Intended, ChangeReason::GranteeIsTrigger, ""});
                continue;
            }
        }
        if (found == after.end()) {
            const ChangeReason reason = LossReason(kind, key, item, intended, dropped);
            if (reason != ChangeReason::None) dropped[key] = reason;
            record({kind, key, reason == ChangeReason::None ? ObjectState::Missing : ObjectState::Intended,
                    reason, ""});
        } else if ((SameAttributes(item, found->second) && SameSource(item.Source, found->second.Source)) ||
                   (kind == InventoryKind::Grant && GivenAgainOnRestore(key, item, found->second))) {
            const auto kept = kind == InventoryKind::Function ? intended.KeptFunctions.find(key)
                                                              : intended.KeptFunctions.end();
            record({kind, key, ObjectState::Identical, ChangeReason::None, ""});
            // Identical, yet not what the deletion list asked for: the account says why.
            if (kept != intended.KeptFunctions.end()) {
                verification.Findings.push_back(
                    {kind, key, ObjectState::Identical, ChangeReason::FunctionKept, kept->second});
            }
        } else {
            record(ClassifyChange(kind, key, item, found->second, intended));
        }
    }
    for (const auto& [key, item] : after) {
        if (before.count(key) || matched.count(key)) continue;
        // A plain restore has these too: they are no work of the conversion.
        if (kind == InventoryKind::Grant && GivenOnEveryRestore(key)) continue;
        record({kind, key, ObjectState::Added, ChangeReason::None, ""});
    }
}

const std::map<std::string, InventoryItem>& ObjectsOf(const Inventory& inventory, InventoryKind kind) {
    static const std::map<std::string, InventoryItem> none;
    const auto found = inventory.find(kind);
    return found == inventory.end() ? none : found->second;
}

}  // namespace

std::string_view ObjectStateName(ObjectState state) {
    constexpr std::array<std::string_view, kObjectStateCount> names{"identical", "intended", "commented",
                                                                    "changed",   "missing",  "added"};
    return names[Index(state)];
}

std::string_view ChangeReasonName(ChangeReason reason) {
    switch (reason) {
        case ChangeReason::None:
            return "";
        case ChangeReason::FunctionsSubstituted:
            return "external functions substituted";
        case ChangeReason::BlobDeclarationsToText:
            return "BLOB declarations turned into text";
        case ChangeReason::FunctionDropped:
            return "external function dropped: built into Firebird 3.0";
        case ChangeReason::BlobColumnToText:
            return "BLOB column holding text turned into a text BLOB";
        case ChangeReason::SystemTableTrigger:
            return "trigger on a system table: Firebird 3.0 refuses it";
        case ChangeReason::GranteeIsTrigger:
            return "privilege of a trigger, recorded as a view's by an older server, granted to the trigger";
        case ChangeReason::ProcedureKindSettled:
            return "procedure of unknown kind compiled again: now selectable or executable";
        case ChangeReason::TextRedeclared:
            return "text not valid in its character set declared in another, every byte kept";
        case ChangeReason::SourceTerminatorDropped:
            return "the closing semicolon an older server kept in the source, which Firebird 3.0 does not store";
        case ChangeReason::CollationReset:
            return "a collation Firebird 3.0 lacks, replaced by the character set's default";
        case ChangeReason::FunctionKept:
            return "an external function of the deletion list, kept: the server would not drop it";
        case ChangeReason::ViewColumnsDerived:
            return "column types Firebird 3.0 derived anew when it created the view again";
        case ChangeReason::ParameterDefaultMoved:
            return "parameter defaults an older server kept in the parameters' own domains, now on the parameters";
    }
    return "";
}

int Verification::Count(InventoryKind kind, ObjectState state) const {
    const auto found = Counts.find(kind);
    return found == Counts.end() ? 0 : found->second[Index(state)];
}

bool Verification::Failed() const {
    if (!RowFindings.empty()) return true;
    return std::any_of(Findings.begin(), Findings.end(),
                       [](const ObjectFinding& finding) { return finding.State == ObjectState::Missing; });
}

Verification VerifyConversion(const Inventory& before, const Inventory& after,
                              const RecordCounts& recordsBefore, const RecordCounts& recordsAfter,
                              const IntendedChanges& intended) {
    Verification verification;
    VerifyRecords(recordsBefore, recordsAfter, verification);
    // Grants come last among the kinds, after the objects they may have lost on purpose.
    DroppedObjects dropped;
    for (const InventoryKind kind : kInventoryKinds) {
        const auto& objectsBefore = ObjectsOf(before, kind);
        const auto& objectsAfter = ObjectsOf(after, kind);
        if (objectsBefore.empty() && objectsAfter.empty()) continue;
        VerifyKind(kind, objectsBefore, objectsAfter, intended, dropped, verification);
    }
    return verification;
}

}  // namespace kx
