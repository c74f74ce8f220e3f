#include "control/kxVerdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"

namespace {

using kx::AddedText;
using kx::GetAddedText;

kx::ObjectFinding Finding(kx::ObjectState state, kx::ChangeReason reason = kx::ChangeReason::None) {
    return {kx::InventoryKind::Trigger, "T", state, reason, ""};
}

TEST(VerdictTest, TheSentenceTellsWhatBecameOfTheSourceAndWhatNeedsTheUsersEyes) {
    using S = kx::ObjectState;
    const struct {
        const char* outcome;
        std::vector<kx::ObjectFinding> findings;
        const char* message;
        kx::VerdictKind kind;
        std::string sentence;
    } cases[] = {
        {"converted",
         {Finding(S::Intended)},
         "",
         kx::VerdictKind::Converted,
         GetAddedText(AddedText::VerdictConverted)},
        {"converted",
         {Finding(S::Commented), Finding(S::Commented), Finding(S::Changed)},
         "",
         kx::VerdictKind::Commented,
         GetAddedText(AddedText::VerdictConverted) +
             kx::Format(GetAddedText(AddedText::VerdictCommented), {2}) +
             GetAddedText(AddedText::VerdictToCheckOne) + GetAddedText(AddedText::VerdictSeeReport)},
        // A function the server would not drop is identical, and still its callers need the user.
        {"converted",
         {Finding(S::Identical, kx::ChangeReason::FunctionKept)},
         "",
         kx::VerdictKind::Converted,
         GetAddedText(AddedText::VerdictConverted) + GetAddedText(AddedText::VerdictToCheckOne) +
             GetAddedText(AddedText::VerdictSeeReport)},
        {"failed",
         {},
         "\r\nDisk full\r\n\r\nat step 3\r\nExiting",
         kx::VerdictKind::Failed,
         kx::Format(GetAddedText(AddedText::VerdictFailed), {std::string("Disk full: at step 3")})},
        {"stopped",
         {Finding(S::Commented)},
         "",
         kx::VerdictKind::Stopped,
         GetAddedText(AddedText::VerdictStopped)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        kx::ConversionReport report;
        report.Source = "/db/a.fdb";
        report.Outcome = c.outcome;
        report.Message = c.message;
        report.Verification.emplace();
        report.Verification->Findings = c.findings;
        const kx::Verdict verdict = kx::VerdictOf(report, "/db/a.fdb.report.json");
        EXPECT_EQ(verdict.Kind, c.kind);
        EXPECT_EQ(kx::VerdictLine(verdict), "/db/a.fdb: " + c.sentence);
    }
}

TEST(VerdictTest, ThePlacesNameTheResultTheOriginalAndTheReport) {
    kx::ConversionReport report;
    report.Source = "/db/a.fdb";
    report.Outcome = "converted";
    report.Result = "/db/a.fdb";
    report.KeptSource = "/db/a.fdb.bak";
    const auto place = [](AddedText text, const char* file) {
        return kx::Format(GetAddedText(text), {std::string(file)});
    };
    EXPECT_EQ(kx::VerdictPlaces(kx::VerdictOf(report, "/db/a.fdb.report.json")),
              (std::vector<std::string>{place(AddedText::PlaceResult, "/db/a.fdb"),
                                        place(AddedText::PlaceKeptSource, "/db/a.fdb.bak"),
                                        place(AddedText::PlaceReport, "/db/a.fdb.report.json")}));
    // A failed conversion, or a backup source, leaves the source where and as it was.
    report.Outcome = "failed";
    report.Result.clear();
    report.KeptSource.clear();
    EXPECT_EQ(kx::VerdictPlaces(kx::VerdictOf(report, "")),
              std::vector<std::string>{place(AddedText::PlaceUnchangedSource, "/db/a.fdb")});
}

}  // namespace
