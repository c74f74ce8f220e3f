// What became of one source, in the words the console's last line and the wizard's closing page give it: the
// outcome, what needs the user's eyes, and where the result, the kept original and the report are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/kxConversionReport.h"

namespace kx {

enum class VerdictKind : std::uint8_t {
    Converted,  // whole, or with objects to look at by hand
    Commented,  // converted, with objects left with their bodies commented out
    Failed,
    Stopped,
    NotReached,  // an automatic walk ended before this source
};

struct Verdict {
    std::string Source;
    VerdictKind Kind = VerdictKind::Failed;
    int Commented = 0;   // objects left commented
    int ToCheck = 0;     // objects changed without a known reason, and functions the server would not drop
    std::string Reason;  // why it failed, on one line
    std::string Result;
    std::string KeptSource;  // a database source under its kept name
    std::string ReportFile;
};

/// The verdict of a finished conversion from its report and the file the report went to.
Verdict VerdictOf(const ConversionReport& report, const std::string& reportFile);
/// Whether the source was converted, whole or with objects left commented.
bool Converted(const Verdict& verdict);
/// "converted; 152 objects left commented: see the report", in the current language.
std::string VerdictSentence(const Verdict& verdict);
/// "<source>: <sentence>".
std::string VerdictLine(const Verdict& verdict);
/// Where the result, the original and the report are, one indented line each.
std::vector<std::string> VerdictPlaces(const Verdict& verdict);

}  // namespace kx
