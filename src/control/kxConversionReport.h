// The account of one conversion: its steps and their times, its outcome, and what the check of its result
// found; printed short on the console and written whole as JSON beside the result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "control/kxVerification.h"

namespace kx {

struct StepRecord {
    std::string Name;    // "copy", "backup", ... as the JSON report names the steps
    double Started = 0;  // seconds since the conversion began
    double Seconds = 0;
    bool Finished =
        false;            // false: the step failed or was stopped, or ended early and the conversion went on
    std::string Message;  // why a step the conversion went past ended early; empty otherwise
};

struct ConversionReport {
    std::string Source;
    std::string Result;      // empty when the conversion did not succeed
    std::string KeptSource;  // a database source under its kept name; empty otherwise
    std::string Outcome;     // "converted", "failed" or "stopped"
    std::string Message;     // the failure's message
    std::vector<StepRecord> Steps;
    std::optional<kx::Verification> Verification;
};

/// The console's lines of the verification: the records, a line per kind of object with its counts, and a
/// line for each object that is not identical; in the current language.
std::vector<std::string> VerificationLines(const Verification& verification);

/// The report as JSON (described by docs/report.schema.json).
std::string ReportJson(const ConversionReport& report);

/// Writes the report as "<name>.report.json" beside the named file, so that a user finds the newest first; an
/// earlier report there keeps its content under the first free name "<name>.report_N.json" (where the file
/// system has no hard links, the new report takes that name instead). Returns the file of the new report.
std::string WriteReportFile(const std::string& name, const ConversionReport& report);

}  // namespace kx
