// libFuzzer target for the metadata text operations. Besides crashes and hangs it checks that commenting is
// undone exactly by uncommenting, that a second comment changes nothing, and that the comment test agrees
// with a plain scan done the long way.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "metadata/detail/kxMetadataTextSearch.h"
#include "metadata/kxMetadataText.h"

namespace {

void Check(bool condition, const char* what, const std::string& text) {
    if (condition) return;
    std::cerr << "property violated: " << what << "\ntext (" << text.size() << " bytes): " << text << '\n';
    std::abort();
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

/// Texts for which commenting must be undone exactly. Uncommenting removes every marker it finds, so a marker
/// already in the text is taken out too, and so is one that an inserted marker completes: a piece of a marker
/// name, or a marked-comment opener right before END, which with the closing marker put between reads as an
/// opening marker. Neutralised comments are restored wherever they stand, and blob declarations are rewritten
/// on purpose.
bool RoundTrips(const std::string& text) {
    const std::string folded = kx::FoldCaseBytes(text);
    return !Contains(folded, "MVN_CONV_COMM") && !Contains(folded, "MVN_SUSPEND_TEMP") &&
           !Contains(folded, " /*===END") && !Contains(text, "/@@*") && !Contains(text, "*@@/") &&
           !Contains(folded, " BLOB SUB_TYPE");
}

/// Whether a position lies in one kind of comment, scanned from the start for this one position.
bool InsideByScan(std::size_t position, const std::string& text, std::string_view opener,
                  std::string_view closer) {
    if (position < 1) return false;
    const std::size_t index = position - 1;
    auto open = text.find(opener);
    while (open != std::string::npos && open < index) {
        const auto close = text.find(closer, open);
        if (close == std::string::npos || close > index) return true;
        open = text.find(opener, close);
    }
    return false;
}

void CheckCommentRoundTrip(const std::string& original, bool addSuspend) {
    std::string text = original;
    if (!CommentText(text, addSuspend)) {
        Check(text == original, "CommentText returned false but changed the text", original);
        return;
    }
    const std::string commented = text;
    Check(!CommentText(text, addSuspend) && text == commented, "second CommentText changed the text",
          original);
    Check(UncommentText(text), "UncommentText found no marker after CommentText", original);
    if (!RoundTrips(original)) return;
    Check(text == original, "UncommentText(CommentText(t)) differs from t", original);
    Check(CommentText(text, addSuspend) && text == commented, "commenting again gave another text", original);
}

void CheckUncomment(const std::string& original) {
    std::string text = original;
    if (!UncommentText(text)) {
        Check(text == original, "UncommentText returned false but changed the text", original);
    }
}

struct Probe {
    std::uint16_t position;
    std::uint8_t length;
};

void CheckInsideComment(const std::string& text, const std::vector<Probe>& probes) {
    for (const auto& probe : probes) {
        // Positions run from 0 to two past the end: outside the text must be answered too.
        const std::size_t position = probe.position % (text.size() + 3);
        const bool expected =
            InsideByScan(position, text, "/*===", "===*/") || InsideByScan(position, text, "--", "\r\n");
        Check(IsInsideComment(position, text) == expected, "IsInsideComment disagrees with the plain scan",
              text);
        IsWholeWord(text, position, probe.length);
    }
}

void CheckSubstitution(const std::string& original, const std::vector<std::string>& list) {
    std::string text = original;
    if (!kx::ReplaceSubstitutions(text, list)) {
        Check(text == original, "no name found but the text changed", original);
    }
}

void CheckLimitLines(const std::string& text, int limit) {
    const std::string limited = LimitTextLines(text, limit);
    std::size_t lines = 0;
    for (auto at = limited.find("\r\n"); at != std::string::npos; at = limited.find("\r\n", at + 2)) ++lines;
    Check(lines <= static_cast<std::size_t>(std::max(limit, 0)) + 1, "LimitTextLines kept too many lines",
          text);
    Check(limited.empty() == text.empty(), "LimitTextLines lost or made up the text", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool addSuspend = data.ConsumeBool();
    const int lineLimit = data.ConsumeIntegralInRange<int>(-1, 30);
    std::vector<std::string> substitutions(data.ConsumeIntegralInRange<std::size_t>(0, 3));
    for (auto& entry : substitutions) entry = data.ConsumeRandomLengthString(32);
    std::vector<Probe> probes(4);
    for (auto& probe : probes) {
        probe = {data.ConsumeIntegral<std::uint16_t>(), data.ConsumeIntegral<std::uint8_t>()};
    }
    const std::string text = data.ConsumeRemainingBytesAsString();

    CheckCommentRoundTrip(text, addSuspend);
    CheckUncomment(text);
    CheckSubstitution(text, substitutions);
    CheckLimitLines(text, lineLimit);
    std::string rewritten = text;
    kx::RewriteBlobDeclarations(rewritten);
    CheckInsideComment(text, probes);
    return 0;
}
