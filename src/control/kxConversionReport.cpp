#include "control/kxConversionReport.h"

#include <nlohmann/json.hpp>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxFileSystem.h"

namespace {

constexpr int kFreeNameAttempts = 100;
// Objects listed per kind on the console; the JSON report lists them all.
constexpr std::size_t kFindingLinesPerKind = 20;

TkxAddedText KindText(TkxInventoryKind kind) {
    switch (kind) {
        case TkxInventoryKind::Table:
            return TkxAddedText::KindTables;
        case TkxInventoryKind::Column:
            return TkxAddedText::KindColumns;
        case TkxInventoryKind::Domain:
            return TkxAddedText::KindDomains;
        case TkxInventoryKind::View:
            return TkxAddedText::KindViews;
        case TkxInventoryKind::ComputedField:
            return TkxAddedText::KindComputedFields;
        case TkxInventoryKind::Procedure:
            return TkxAddedText::KindProcedures;
        case TkxInventoryKind::Function:
            return TkxAddedText::KindFunctions;
        case TkxInventoryKind::Trigger:
            return TkxAddedText::KindTriggers;
        case TkxInventoryKind::Check:
            return TkxAddedText::KindChecks;
        case TkxInventoryKind::Constraint:
            return TkxAddedText::KindConstraints;
        case TkxInventoryKind::Index:
            return TkxAddedText::KindIndices;
        case TkxInventoryKind::Generator:
            return TkxAddedText::KindGenerators;
        case TkxInventoryKind::Exception:
            return TkxAddedText::KindExceptions;
        case TkxInventoryKind::Grant:
            return TkxAddedText::KindGrants;
    }
    return TkxAddedText::KindTables;
}

TkxAddedText ReasonText(TkxChangeReason reason) {
    switch (reason) {
        case TkxChangeReason::FunctionsSubstituted:
            return TkxAddedText::ReasonFunctionsSubstituted;
        case TkxChangeReason::BlobDeclarationsToText:
            return TkxAddedText::ReasonBlobDeclarationsToText;
        case TkxChangeReason::FunctionDropped:
            return TkxAddedText::ReasonFunctionDropped;
        case TkxChangeReason::BlobColumnToText:
            return TkxAddedText::ReasonBlobColumnToText;
        case TkxChangeReason::GranteeIsTrigger:
            return TkxAddedText::ReasonGranteeIsTrigger;
        case TkxChangeReason::ProcedureKindSettled:
            return TkxAddedText::ReasonProcedureKindSettled;
        case TkxChangeReason::None:
        case TkxChangeReason::SystemTableTrigger:
            break;
    }
    return TkxAddedText::ReasonSystemTableTrigger;
}

constexpr TkxAddedText kStateTexts[kObjectStateCount] = {
    TkxAddedText::StateIdentical, TkxAddedText::StateIntended, TkxAddedText::StateCommented,
    TkxAddedText::StateChanged,   TkxAddedText::StateMissing,  TkxAddedText::StateAdded,
};

std::string CountsText(const std::array<int, kObjectStateCount>& counts) {
    std::string text;
    for (std::size_t state = 0; state < kObjectStateCount; ++state) {
        if (counts[state] == 0) continue;
        if (!text.empty()) text += ", ";
        text += kx::Format(GetAddedText(kStateTexts[state]), {std::int64_t{counts[state]}});
    }
    return text;
}

std::string FindingLine(const TkxObjectFinding& finding) {
    switch (finding.State) {
        case TkxObjectState::Intended:
            return kx::Format(GetAddedText(TkxAddedText::FindingIntended),
                              {finding.Key, GetAddedText(ReasonText(finding.Reason))});
        case TkxObjectState::Commented:
            return kx::Format(GetAddedText(TkxAddedText::FindingCommented), {finding.Key});
        case TkxObjectState::Changed:
            return kx::Format(GetAddedText(TkxAddedText::FindingChanged), {finding.Key, finding.Detail});
        case TkxObjectState::Missing:
            return kx::Format(GetAddedText(TkxAddedText::FindingMissing), {finding.Key});
        case TkxObjectState::Added:
        case TkxObjectState::Identical:
            break;
    }
    return kx::Format(GetAddedText(TkxAddedText::FindingAdded), {finding.Key});
}

void AppendRecordLines(const TkxVerification& verification, std::vector<std::string>& lines) {
    if (verification.RowFindings.empty()) {
        lines.push_back(kx::Format(GetAddedText(TkxAddedText::RecordsComplete),
                                   {verification.Tables, verification.Records}));
    }
    for (const TkxRowFinding& row : verification.RowFindings) {
        lines.push_back(
            row.After < 0
                ? kx::Format(GetAddedText(TkxAddedText::TableNotRestored), {row.Table, row.Before})
                : kx::Format(GetAddedText(TkxAddedText::RecordsDiffer), {row.Table, row.Before, row.After}));
    }
}

nlohmann::ordered_json VerificationJson(const TkxVerification& verification) {
    nlohmann::ordered_json rows = {{"tables", verification.Tables},
                                   {"records", verification.Records},
                                   {"differences", nlohmann::ordered_json::array()}};
    for (const TkxRowFinding& row : verification.RowFindings) {
        nlohmann::ordered_json difference = {{"table", row.Table}, {"before", row.Before}};
        difference["after"] = row.After < 0 ? nlohmann::ordered_json() : nlohmann::ordered_json(row.After);
        rows["differences"].push_back(difference);
    }
    nlohmann::ordered_json objects = nlohmann::ordered_json::object();
    for (const auto& [kind, counts] : verification.Counts) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        for (std::size_t state = 0; state < kObjectStateCount; ++state) {
            entry[std::string(ObjectStateName(static_cast<TkxObjectState>(state)))] = counts[state];
        }
        objects[std::string(InventoryKindName(kind))] = entry;
    }
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const TkxObjectFinding& finding : verification.Findings) {
        nlohmann::ordered_json entry = {{"kind", InventoryKindName(finding.Kind)},
                                        {"name", finding.Key},
                                        {"state", ObjectStateName(finding.State)}};
        if (finding.Reason != TkxChangeReason::None) entry["reason"] = ChangeReasonName(finding.Reason);
        if (!finding.Detail.empty()) entry["detail"] = finding.Detail;
        findings.push_back(entry);
    }
    return {{"passed", !verification.Failed()}, {"rows", rows}, {"objects", objects}, {"findings", findings}};
}

}  // namespace

std::vector<std::string> VerificationLines(const TkxVerification& verification) {
    std::vector<std::string> lines;
    AppendRecordLines(verification, lines);
    for (const auto& [kind, counts] : verification.Counts) {
        lines.push_back(kx::Format(GetAddedText(TkxAddedText::ObjectCounts),
                                   {GetAddedText(KindText(kind)), CountsText(counts)}));
        std::size_t shown = 0;
        for (const TkxObjectFinding& finding : verification.Findings) {
            if (finding.Kind != kind) continue;
            if (++shown <= kFindingLinesPerKind) lines.push_back(FindingLine(finding));
        }
        if (shown > kFindingLinesPerKind) lines.push_back("    ...");
    }
    return lines;
}

std::string ReportJson(const TkxConversionReport& report) {
    nlohmann::ordered_json steps = nlohmann::ordered_json::array();
    for (const TkxStepRecord& step : report.Steps) {
        nlohmann::ordered_json entry = {
            {"name", step.Name}, {"seconds", step.Seconds}, {"finished", step.Finished}};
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

std::string WriteReportFile(const std::string& name, const TkxConversionReport& report) {
    const std::string json = ReportJson(report);
    std::string file = name + ".report.json";
    for (int attempt = 1; !kx::fs::WriteNewFile(file, json); ++attempt) {
        if (attempt > kFreeNameAttempts)
            throw std::runtime_error("No free name for the report beside " + name);
        file = name + ".report_" + std::to_string(attempt) + ".json";
    }
    return file;
}
