#include "control/kxVerdict.h"

#include <algorithm>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"

namespace kx {

namespace {

int CountFindings(const Verification& verification, bool (*counted)(const ObjectFinding&)) {
    return static_cast<int>(
        std::count_if(verification.Findings.begin(), verification.Findings.end(), counted));
}

// The first two lines that say something, on one line: a headline such as "An error occurred while restoring
// the database" says why only with the server's line after it.
std::string Gist(const std::string& text) {
    std::string gist;
    int lines = 0;
    for (const std::string& line : SplitLines(text)) {
        const std::string said = Trim(line);
        if (said.empty()) continue;
        gist += (gist.empty() ? "" : ": ") + said;
        if (++lines == 2) break;
    }
    return gist;
}

std::string CountClause(int count, AddedText one, AddedText many) {
    if (count == 0) return "";
    return count == 1 ? GetAddedText(one) : Format(GetAddedText(many), {count});
}

VerdictKind KindOf(const ConversionReport& report, int commented) {
    if (report.Outcome == "stopped") return VerdictKind::Stopped;
    if (report.Outcome != "converted") return VerdictKind::Failed;
    return commented > 0 ? VerdictKind::Commented : VerdictKind::Converted;
}

}  // namespace

Verdict VerdictOf(const ConversionReport& report, const std::string& reportFile) {
    Verdict verdict;
    verdict.Source = report.Source;
    if (report.Verification) {
        verdict.Commented = CountFindings(*report.Verification, [](const ObjectFinding& finding) {
            return finding.State == ObjectState::Commented;
        });
        verdict.ToCheck = CountFindings(*report.Verification, [](const ObjectFinding& finding) {
            return finding.State == ObjectState::Changed || finding.Reason == ChangeReason::FunctionKept;
        });
    }
    verdict.Kind = KindOf(report, verdict.Commented);
    verdict.Reason = Gist(report.Message);
    verdict.Result = report.Result;
    verdict.KeptSource = report.KeptSource;
    verdict.ReportFile = reportFile;
    return verdict;
}

bool Converted(const Verdict& verdict) {
    return verdict.Kind == VerdictKind::Converted || verdict.Kind == VerdictKind::Commented;
}

std::string VerdictSentence(const Verdict& verdict) {
    switch (verdict.Kind) {
        case VerdictKind::Failed:
            return Format(GetAddedText(AddedText::VerdictFailed), {verdict.Reason});
        case VerdictKind::Stopped:
            return GetAddedText(AddedText::VerdictStopped);
        case VerdictKind::NotReached:
            return GetAddedText(AddedText::VerdictNotReached);
        case VerdictKind::Converted:
        case VerdictKind::Commented:
            break;
    }
    std::string sentence = GetAddedText(AddedText::VerdictConverted);
    sentence += CountClause(verdict.Commented, AddedText::VerdictCommentedOne, AddedText::VerdictCommented);
    sentence += CountClause(verdict.ToCheck, AddedText::VerdictToCheckOne, AddedText::VerdictToCheck);
    if (verdict.Commented > 0 || verdict.ToCheck > 0) sentence += GetAddedText(AddedText::VerdictSeeReport);
    return sentence;
}

std::string VerdictLine(const Verdict& verdict) { return verdict.Source + ": " + VerdictSentence(verdict); }

std::vector<std::string> VerdictPlaces(const Verdict& verdict) {
    std::vector<std::string> places;
    if (!verdict.Result.empty())
        places.push_back(Format(GetAddedText(AddedText::PlaceResult), {verdict.Result}));
    if (!verdict.KeptSource.empty())
        places.push_back(Format(GetAddedText(AddedText::PlaceKeptSource), {verdict.KeptSource}));
    // A backup source, and every source that was not converted, stays where it was.
    if (verdict.KeptSource.empty() && verdict.Kind != VerdictKind::NotReached)
        places.push_back(Format(GetAddedText(AddedText::PlaceUnchangedSource), {verdict.Source}));
    if (!verdict.ReportFile.empty())
        places.push_back(Format(GetAddedText(AddedText::PlaceReport), {verdict.ReportFile}));
    return places;
}

}  // namespace kx
