#include "control/kxConversionReport.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxFileSystem.h"

namespace kx {

namespace {

constexpr int kFreeNameAttempts = 100;
// Objects listed per kind on the console; the JSON report lists them all.
constexpr std::size_t kFindingLinesPerKind = 20;

AddedText KindText(InventoryKind kind) {
    switch (kind) {
        case InventoryKind::Table:
            return AddedText::KindTables;
        case InventoryKind::Column:
            return AddedText::KindColumns;
        case InventoryKind::Domain:
            return AddedText::KindDomains;
        case InventoryKind::View:
            return AddedText::KindViews;
        case InventoryKind::ComputedField:
            return AddedText::KindComputedFields;
        case InventoryKind::Procedure:
            return AddedText::KindProcedures;
        case InventoryKind::Function:
            return AddedText::KindFunctions;
        case InventoryKind::Trigger:
            return AddedText::KindTriggers;
        case InventoryKind::Check:
            return AddedText::KindChecks;
        case InventoryKind::Constraint:
            return AddedText::KindConstraints;
        case InventoryKind::Index:
            return AddedText::KindIndices;
        case InventoryKind::Generator:
            return AddedText::KindGenerators;
        case InventoryKind::Exception:
            return AddedText::KindExceptions;
        case InventoryKind::Grant:
            return AddedText::KindGrants;
    }
    return AddedText::KindTables;
}

AddedText ReasonText(ChangeReason reason) {
    switch (reason) {
        case ChangeReason::FunctionsSubstituted:
            return AddedText::ReasonFunctionsSubstituted;
        case ChangeReason::BlobDeclarationsToText:
            return AddedText::ReasonBlobDeclarationsToText;
        case ChangeReason::FunctionDropped:
            return AddedText::ReasonFunctionDropped;
        case ChangeReason::BlobColumnToText:
            return AddedText::ReasonBlobColumnToText;
        case ChangeReason::GranteeIsTrigger:
            return AddedText::ReasonGranteeIsTrigger;
        case ChangeReason::ProcedureKindSettled:
            return AddedText::ReasonProcedureKindSettled;
        case ChangeReason::TextRedeclared:
            return AddedText::ReasonTextRedeclared;
        case ChangeReason::SourceTerminatorDropped:
            return AddedText::ReasonSourceTerminatorDropped;
        case ChangeReason::CollationReset:
            return AddedText::ReasonCollationReset;
        case ChangeReason::FunctionKept:
            return AddedText::ReasonFunctionKept;
        case ChangeReason::ViewColumnsDerived:
            return AddedText::ReasonViewColumnsDerived;
        case ChangeReason::ParameterDefaultMoved:
            return AddedText::ReasonParameterDefaultMoved;
        case ChangeReason::None:
        case ChangeReason::SystemTableTrigger:
            break;
    }
    return AddedText::ReasonSystemTableTrigger;
}

constexpr AddedText kStateTexts[kObjectStateCount] = {
    AddedText::StateIdentical, AddedText::StateIntended, AddedText::StateCommented,
    AddedText::StateChanged,   AddedText::StateMissing,  AddedText::StateAdded,
};

std::string CountsText(const std::array<int, kObjectStateCount>& counts) {
    std::string text;
    for (std::size_t state = 0; state < kObjectStateCount; ++state) {
        if (counts[state] == 0) continue;
        if (!text.empty()) text += ", ";
        text += Format(GetAddedText(kStateTexts[state]), {std::int64_t{counts[state]}});
    }
    return text;
}

// A grant as the SQL that gives it; other objects by their keys.
std::string ShownName(const ObjectFinding& finding) {
    return finding.Kind == InventoryKind::Grant ? GrantStatement(finding.Key) : finding.Key;
}

std::string FindingLine(const ObjectFinding& finding) {
    const std::string name = ShownName(finding);
    switch (finding.State) {
        case ObjectState::Intended:
            return Format(GetAddedText(AddedText::FindingIntended),
                          {name, GetAddedText(ReasonText(finding.Reason))});
        case ObjectState::Commented:
            return Format(GetAddedText(AddedText::FindingCommented), {name});
        case ObjectState::Changed:
            return Format(GetAddedText(AddedText::FindingChanged), {name, finding.Detail});
        case ObjectState::Missing:
            return Format(GetAddedText(AddedText::FindingMissing), {name});
        case ObjectState::Identical:
            return Format(GetAddedText(AddedText::FindingKept),
                          {name, GetAddedText(ReasonText(finding.Reason)), finding.Detail});
        case ObjectState::Added:
            break;
    }
    return Format(GetAddedText(AddedText::FindingAdded), {name});
}

void AppendRecordLines(const Verification& verification, std::vector<std::string>& lines) {
    if (verification.RowFindings.empty()) {
        lines.push_back(
            Format(GetAddedText(AddedText::RecordsComplete), {verification.Tables, verification.Records}));
    }
    for (const RowFinding& row : verification.RowFindings) {
        lines.push_back(
            row.After < 0
                ? Format(GetAddedText(AddedText::TableNotRestored), {row.Table, row.Before})
                : Format(GetAddedText(AddedText::RecordsDiffer), {row.Table, row.Before, row.After}));
    }
}

nlohmann::ordered_json VerificationJson(const Verification& verification) {
    nlohmann::ordered_json rows = {{"tables", verification.Tables},
                                   {"records", verification.Records},
                                   {"differences", nlohmann::ordered_json::array()}};
    for (const RowFinding& row : verification.RowFindings) {
        nlohmann::ordered_json difference = {{"table", row.Table}, {"before", row.Before}};
        difference["after"] = row.After < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(row.After);
        rows["differences"].push_back(difference);
    }
    nlohmann::ordered_json objects = nlohmann::ordered_json::object();
    for (const auto& [kind, counts] : verification.Counts) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        for (std::size_t state = 0; state < kObjectStateCount; ++state) {
            entry[std::string(ObjectStateName(static_cast<ObjectState>(state)))] = counts[state];
        }
        objects[std::string(InventoryKindName(kind))] = entry;
    }
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const ObjectFinding& finding : verification.Findings) {
        nlohmann::ordered_json entry = {{"kind", InventoryKindName(finding.Kind)},
                                        {"name", finding.Key},
                                        {"state", ObjectStateName(finding.State)}};
        if (finding.Reason != ChangeReason::None) entry["reason"] = ChangeReasonName(finding.Reason);
        if (!finding.Detail.empty()) entry["detail"] = finding.Detail;
        findings.push_back(entry);
    }
    return {{"passed", !verification.Failed()}, {"rows", rows}, {"objects", objects}, {"findings", findings}};
}

}  // namespace

std::vector<std::string> VerificationLines(const Verification& verification) {
    std::vector<std::string> lines;
    AppendRecordLines(verification, lines);
    for (const auto& [kind, counts] : verification.Counts) {
        lines.push_back(Format(GetAddedText(AddedText::ObjectCounts),
                               {GetAddedText(KindText(kind)), CountsText(counts)}));
        std::size_t shown = 0;
        for (const ObjectFinding& finding : verification.Findings) {
            if (finding.Kind != kind) continue;
            if (++shown <= kFindingLinesPerKind) lines.push_back(FindingLine(finding));
        }
        if (shown > kFindingLinesPerKind) lines.push_back("    ...");
    }
    return lines;
}

std::string ReportJson(const ConversionReport& report) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const StepRecord& step : report.Steps) {
        nlohmann::ordered_json entry = {{"name", step.Name},
                                        {"started", step.Started},
                                        {"seconds", step.Seconds},
                                        {"finished", step.Finished}};
        if (!step.Message.empty()) entry["message"] = step.Message;
        steps.push_back(std::move(entry));
    }
    nlohmann::ordered_json json = {
        {"source", report.Source},
        {"result", report.Result.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(report.Result)},
        {"outcome", report.Outcome},
        {"steps", steps}};
    if (!report.KeptSource.empty()) json["kept source"] = report.KeptSource;
    if (!report.Message.empty()) json["message"] = report.Message;
    json["verification"] =
        report.Verification ? VerificationJson(*report.Verification) : nlohmann::ordered_json();
    // Names and texts that are not valid UTF-8 are shown with replacement characters rather than lost.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

namespace {

// Gives the file the first free name of "<name>.report.json", "<name>.report_1.json", ...: `place` puts it
// there, false when something is at the name.
std::string AtFreeReportName(const std::string& name, const std::function<bool(const std::string&)>& place) {
    std::string file = name + ".report.json";
    for (int attempt = 1; !place(file); ++attempt) {
        if (attempt > kFreeNameAttempts)
            throw std::runtime_error("No free name for the report beside " + name);
        file = name + ".report_" + std::to_string(attempt) + ".json";
    }
    return file;
}

}  // namespace

std::string WriteReportFile(const std::string& name, const ConversionReport& report) {
    const std::string json = ReportJson(report);
    const std::string plain = name + ".report.json";
    const std::string written =
        AtFreeReportName(name, [&](const std::string& file) { return fs::WriteNewFile(file, json); });
    if (written == plain) return plain;
    try {
        // The earlier report gets a second name first, so that its content is under a name at every moment.
        AtFreeReportName(name, [&](const std::string& file) { return fs::LinkNoReplace(plain, file); });
        fs::RenameOver(written, plain);
        return plain;
    } catch (const std::exception&) {
        // No hard links here, or the rename failed: every report is still whole under a name of its own, the
        // new one under the numbered name it was written to.
        return written;
    }
}

}  // namespace kx
