#include "control/kxVerification.h"

#include <algorithm>
#include <regex>
#include <set>

#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "metadata/kxMetadataText.h"

namespace {

constexpr std::size_t kDetailLimit = 300;
constexpr const char* kProcedureKind = "kind";

std::size_t Index(TkxObjectState state) { return static_cast<std::size_t>(state); }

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
    return kx::Trim(text);
}

bool SameSource(const std::string& a, const std::string& b) {
    return NormalizedSource(a) == NormalizedSource(b);
}

std::string Shortened(const std::string& text) {
    return text.size() <= kDetailLimit ? text : text.substr(0, kDetailLimit) + "...";
}

// "name: before -> after" for each attribute that differs, and "source" when the texts differ.
std::string DifferenceText(const TkxInventoryItem& before, const TkxInventoryItem& after) {
    std::string detail;
    const auto add = [&detail](const std::string& part) { detail += (detail.empty() ? "" : "; ") + part; };
    for (const auto& [name, value] : before.Attributes) {
        const std::string now = after.Attribute(name);
        if (now != value) add(name + ": " + Shortened(value) + " -> " + Shortened(now));
    }
    if (!SameSource(before.Source, after.Source)) add("source");
    return detail;
}

bool SameAttributes(const TkxInventoryItem& before, const TkxInventoryItem& after) {
    return before.Attributes == after.Attributes;
}

// A declaration with every BLOB type reduced to the word: what the BLOB declaration rewrite may change.
std::string WithoutBlobTypes(const std::string& text) {
    static const std::regex blob(R"(BLOB SUB_TYPE -?\w+( SEGMENT SIZE \d+)?( CHARACTER SET \w+)?)");
    return std::regex_replace(text, blob, "BLOB");
}

// The parameters differ at most in BLOB types, as the rewrite of a commented body's declarations leaves them.
bool SameButBlobTypes(const TkxInventoryItem& before, const TkxInventoryItem& after) {
    if (before.Attributes.size() != after.Attributes.size()) return false;
    for (std::size_t i = 0; i < before.Attributes.size(); ++i) {
        if (before.Attributes[i].first != after.Attributes[i].first ||
            WithoutBlobTypes(before.Attributes[i].second) != WithoutBlobTypes(after.Attributes[i].second)) {
            return false;
        }
    }
    return true;
}

bool Listed(const TStringList& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&name](const std::string& entry) {
        return kx::SameText(kx::Trim(entry.substr(0, entry.find('='))), name);
    });
}

// A body the conversion rewrote on purpose: its text as the repairs leave it equals the result.
TkxChangeReason RewrittenBody(const TkxInventoryItem& before, const TkxInventoryItem& after,
                              const TkxIntendedChanges& intended) {
    std::string text = before.Source;
    const bool blobs = RewriteBlobDeclarations(text);
    std::string substituted = text;
    ReplaceSubstitutions(substituted, intended.SubstitutionList);
    if (!SameSource(substituted, after.Source)) return TkxChangeReason::None;
    return substituted != text ? TkxChangeReason::FunctionsSubstituted
           : blobs             ? TkxChangeReason::BlobDeclarationsToText
                               : TkxChangeReason::None;
}

bool BlobColumnTurnedToText(const TkxInventoryItem& before, const TkxInventoryItem& after) {
    for (const auto& [name, value] : before.Attributes) {
        const std::string now = after.Attribute(name);
        if (now == value) continue;
        if (name != "type" || !value.starts_with("BLOB SUB_TYPE 0") || !now.starts_with("BLOB SUB_TYPE 1")) {
            return false;
        }
    }
    return SameSource(before.Source, after.Source);
}

// The result as the work copy would show it if older servers had known the procedure's kind.
TkxInventoryItem WithKindOf(const TkxInventoryItem& before, TkxInventoryItem after) {
    for (auto& [name, value] : after.Attributes) {
        if (name == kProcedureKind) value = before.Attribute(kProcedureKind);
    }
    return after;
}

TkxObjectFinding ClassifyChange(TkxInventoryKind kind, const std::string& key, const TkxInventoryItem& before,
                                const TkxInventoryItem& after, const TkxIntendedChanges& intended);

// A procedure of unknown kind gets one when it is compiled again: that alone is no change of the user's.
TkxObjectFinding ClassifyProcedureChange(const std::string& key, const TkxInventoryItem& before,
                                         const TkxInventoryItem& after, const TkxIntendedChanges& intended) {
    const TkxInventoryItem settled = WithKindOf(before, after);
    TkxObjectFinding finding = ClassifyChange(TkxInventoryKind::Procedure, key, before, settled, intended);
    finding.Detail = DifferenceText(before, after);
    if (SameAttributes(before, settled) && SameSource(before.Source, settled.Source)) {
        finding.State = TkxObjectState::Intended;
        finding.Reason = TkxChangeReason::ProcedureKindSettled;
    }
    return finding;
}

TkxObjectFinding ClassifyChange(TkxInventoryKind kind, const std::string& key, const TkxInventoryItem& before,
                                const TkxInventoryItem& after, const TkxIntendedChanges& intended) {
    if (kind == TkxInventoryKind::Procedure && before.Attribute(kProcedureKind).empty() &&
        !after.Attribute(kProcedureKind).empty()) {
        return ClassifyProcedureChange(key, before, after, intended);
    }
    TkxObjectFinding finding{kind, key, TkxObjectState::Changed, TkxChangeReason::None,
                             DifferenceText(before, after)};
    if (after.Source.find(kxOpeningMarker) != std::string::npos) {
        finding.State = TkxObjectState::Commented;
        return finding;
    }
    const bool body = kind == TkxInventoryKind::Procedure || kind == TkxInventoryKind::Trigger ||
                      kind == TkxInventoryKind::Check || kind == TkxInventoryKind::Domain;
    if (body && SameAttributes(before, after)) finding.Reason = RewrittenBody(before, after, intended);
    if (body && !SameAttributes(before, after) && SameButBlobTypes(before, after)) {
        const TkxChangeReason bodyReason = RewrittenBody(before, after, intended);
        finding.Reason = bodyReason != TkxChangeReason::None || SameSource(before.Source, after.Source)
                             ? TkxChangeReason::BlobDeclarationsToText
                             : TkxChangeReason::None;
    }
    if (kind == TkxInventoryKind::Column && BlobColumnTurnedToText(before, after)) {
        finding.Reason = TkxChangeReason::BlobColumnToText;
    }
    if (finding.Reason != TkxChangeReason::None) finding.State = TkxObjectState::Intended;
    return finding;
}

// Objects gone on purpose, by name: the privileges on them and granted to them go with them.
using TkxDroppedObjects = std::map<std::string, TkxChangeReason>;

TkxChangeReason LossReason(TkxInventoryKind kind, const std::string& key, const TkxInventoryItem& before,
                           const TkxIntendedChanges& intended, const TkxDroppedObjects& dropped) {
    if (kind == TkxInventoryKind::Function && Listed(intended.DeleteUDFList, key)) {
        return TkxChangeReason::FunctionDropped;
    }
    if (kind == TkxInventoryKind::Trigger && before.Attribute("relation").starts_with("RDB$")) {
        return TkxChangeReason::SystemTableTrigger;
    }
    if (kind == TkxInventoryKind::Grant) {
        for (const char* end : {"object", "grantee"}) {
            const auto found = dropped.find(before.Attribute(end));
            if (found != dropped.end()) return found->second;
        }
    }
    return TkxChangeReason::None;
}

void VerifyRecords(const TkxRecordCounts& before, const TkxRecordCounts& after,
                   TkxVerification& verification) {
    for (const auto& [table, records] : before) {
        if (table == kx::worktable::kTable) continue;
        ++verification.Tables;
        verification.Records += records;
        // A restore names only the tables it has records for.
        const auto restored = after.find(table);
        const std::int64_t now = restored != after.end() ? restored->second : records == 0 ? 0 : -1;
        if (now != records) verification.RowFindings.push_back({table, records, now});
    }
}

void VerifyKind(TkxInventoryKind kind, const std::map<std::string, TkxInventoryItem>& before,
                const std::map<std::string, TkxInventoryItem>& after, const TkxIntendedChanges& intended,
                TkxDroppedObjects& dropped, TkxVerification& verification) {
    auto& counts = verification.Counts[kind];
    const auto record = [&](TkxObjectFinding finding) {
        ++counts[Index(finding.State)];
        if (finding.State != TkxObjectState::Identical) verification.Findings.push_back(std::move(finding));
    };
    std::set<std::string> matched;  // keys of the result that stand for another key of the work copy
    for (const auto& [key, item] : before) {
        const auto found = after.find(key);
        if (found == after.end() && kind == TkxInventoryKind::Grant) {
            // The same privilege granted to the trigger of that name, as the conversion grants it again.
            const std::string toTrigger = std::regex_replace(key, std::regex(" TO 1:"), " TO 2:");
            if (toTrigger != key && after.count(toTrigger)) {
                if (!before.count(toTrigger)) matched.insert(toTrigger);
                record({kind, key, TkxObjectState::Intended, TkxChangeReason::GranteeIsTrigger, ""});
                continue;
            }
        }
        if (found == after.end()) {
            const TkxChangeReason reason = LossReason(kind, key, item, intended, dropped);
            if (reason != TkxChangeReason::None) dropped[key] = reason;
            record({kind, key,
                    reason == TkxChangeReason::None ? TkxObjectState::Missing : TkxObjectState::Intended,
                    reason, ""});
        } else if (SameAttributes(item, found->second) && SameSource(item.Source, found->second.Source)) {
            record({kind, key, TkxObjectState::Identical, TkxChangeReason::None, ""});
        } else {
            record(ClassifyChange(kind, key, item, found->second, intended));
        }
    }
    for (const auto& [key, item] : after) {
        if (!before.count(key) && !matched.count(key)) {
            record({kind, key, TkxObjectState::Added, TkxChangeReason::None, ""});
        }
    }
}

const std::map<std::string, TkxInventoryItem>& ObjectsOf(const TkxInventory& inventory,
                                                         TkxInventoryKind kind) {
    static const std::map<std::string, TkxInventoryItem> none;
    const auto found = inventory.find(kind);
    return found == inventory.end() ? none : found->second;
}

}  // namespace

std::string_view ObjectStateName(TkxObjectState state) {
    constexpr std::array<std::string_view, kObjectStateCount> names{"identical", "intended", "commented",
                                                                    "changed",   "missing",  "added"};
    return names[Index(state)];
}

std::string_view ChangeReasonName(TkxChangeReason reason) {
    switch (reason) {
        case TkxChangeReason::None:
            return "";
        case TkxChangeReason::FunctionsSubstituted:
            return "external functions substituted";
        case TkxChangeReason::BlobDeclarationsToText:
            return "BLOB declarations turned into text";
        case TkxChangeReason::FunctionDropped:
            return "external function dropped: built into Firebird 3.0";
        case TkxChangeReason::BlobColumnToText:
            return "BLOB column holding text turned into a text BLOB";
        case TkxChangeReason::SystemTableTrigger:
            return "trigger on a system table: Firebird 3.0 refuses it";
        case TkxChangeReason::GranteeIsTrigger:
            return "privilege of a trigger, recorded as a view's by an older server, granted to the trigger";
        case TkxChangeReason::ProcedureKindSettled:
            return "procedure of unknown kind compiled again: now selectable or executable";
    }
    return "";
}

int TkxVerification::Count(TkxInventoryKind kind, TkxObjectState state) const {
    const auto found = Counts.find(kind);
    return found == Counts.end() ? 0 : found->second[Index(state)];
}

bool TkxVerification::Failed() const {
    if (!RowFindings.empty()) return true;
    return std::any_of(Findings.begin(), Findings.end(), [](const TkxObjectFinding& finding) {
        return finding.State == TkxObjectState::Missing;
    });
}

TkxVerification VerifyConversion(const TkxInventory& before, const TkxInventory& after,
                                 const TkxRecordCounts& recordsBefore, const TkxRecordCounts& recordsAfter,
                                 const TkxIntendedChanges& intended) {
    TkxVerification verification;
    VerifyRecords(recordsBefore, recordsAfter, verification);
    // Grants come last among the kinds, after the objects they may have lost on purpose.
    TkxDroppedObjects dropped;
    for (const TkxInventoryKind kind : kInventoryKinds) {
        const auto& objectsBefore = ObjectsOf(before, kind);
        const auto& objectsAfter = ObjectsOf(after, kind);
        if (objectsBefore.empty() && objectsAfter.empty()) continue;
        VerifyKind(kind, objectsBefore, objectsAfter, intended, dropped, verification);
    }
    return verification;
}
