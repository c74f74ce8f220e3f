// Case-insensitive search and replacement on UTF-8 bytes; whole words, substitution and blob rewrites on top.
#include "metadata/detail/kxMetadataTextSearch.h"

#include <array>
#include <cctype>

#include "base/kxText.h"
#include "metadata/kxMetadataText.h"

namespace kx {

namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx; the test keeps a lone D0 to D2 byte, or
// one at the end of the text, from being folded as a letter.
bool IsContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

/// A Cyrillic letter in UTF-8 to its capital, as UpperText does; the letter and its capital both take two
/// bytes, so the folded text keeps every offset.
void FoldCyrillic(unsigned char& lead, unsigned char& next) {
    // The code point comes from the lead's low five bits and the continuation's low six. For
    // example, D0 B0 gives (0x10 << 6) | 0x30 = 0x430.
    const char32_t upper = UpperLetter(static_cast<char32_t>(((lead & 0x1Fu) << 6) | (next & 0x3Fu)));
    lead = static_cast<unsigned char>(0xC0u | (upper >> 6));
    next = static_cast<unsigned char>(0x80u | (upper & 0x3Fu));
}

}  // namespace

// Returns a copy with ASCII a to z raised by 0x20, and each pair of a lead byte D0 to D2 and a
// continuation byte folded together. Every other byte is copied unchanged, so the result has the
// input's length and an index found in it points at the same bytes of the original.
std::string FoldCaseBytes(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& c = reinterpret_cast<unsigned char&>(out[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c - 0x20);
        } else if (c >= 0xD0 && c <= 0xD2 && i + 1 < out.size() &&
                   IsContinuationByte(static_cast<unsigned char>(out[i + 1]))) {
            FoldCyrillic(c, reinterpret_cast<unsigned char&>(out[i + 1]));
            // Steps over the continuation byte, so it is never looked at again as a lead byte.
            ++i;
        }
    }
    return out;
}

bool IsWordDelimiter(char c) {
    // The explicit length of 16 is needed because the literal starts with NUL; without it the view
    // would end at that byte and hold no delimiter at all.
    constexpr std::string_view kWordDelimiters("\0\n\r !()*+-/<=>^~", 16);
    return kWordDelimiters.find(c) != std::string_view::npos;
}

// Matches are found in folded copies, but the bytes copied out come from the original text. After
// each match the search goes on past it, replaced or not, so matches never overlap.
std::string ReplaceOccurrences(std::string_view text, std::string_view pattern, std::string_view replacement,
                               bool ignoreCase, const OccurrenceFilter& filter) {
    // An empty needle would be found at the same index on every pass and the loop would never end.
    if (pattern.empty()) return std::string(text);
    const std::string haystack = ignoreCase ? FoldCaseBytes(text) : std::string(text);
    const std::string needle = ignoreCase ? FoldCaseBytes(pattern) : std::string(pattern);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        out.append(text.substr(copied, at - copied));
        // Until the filter accepts, the matched bytes count as not yet copied, so a rejected match
        // is carried over unchanged with the next stretch.
        copied = at;
        // The filter sees the output built so far, which may hold earlier replacements, and the
        // original text after the match.
        if (filter(out, text.substr(at + needle.size()))) {
            out.append(replacement);
            copied = at + needle.size();
        }
    }
    out.append(text.substr(copied));
    return out;
}

// Case-sensitive, and every occurrence is replaced.
std::string ReplaceExact(std::string_view text, std::string_view pattern, std::string_view replacement) {
    return ReplaceOccurrences(text, pattern, replacement, false,
                              [](std::string_view, std::string_view) { return true; });
}

}  // namespace kx

namespace {

struct BlobRewrite {
    std::string_view from;
    std::string_view to;
};

// The order matters: sub types first, and the segment size 1 last, after 1024.
constexpr std::array<BlobRewrite, 7> kBlobRewrites{{
    {" BLOB SUB_TYPE 0", " BLOB SUB_TYPE TEXT"},
    {" BLOB SUB_TYPE 1", " BLOB SUB_TYPE TEXT"},
    {" BLOB SUB_TYPE 2", " BLOB SUB_TYPE TEXT"},
    {" BLOB SUB_TYPE BLR", " BLOB SUB_TYPE TEXT"},
    {" SEGMENT SIZE 80", ""},
    {" SEGMENT SIZE 1024", ""},
    {" SEGMENT SIZE 1", ""},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// A number is replaced only whole: SEGMENT SIZE 1 must not eat the start of SEGMENT SIZE 16384.
bool EndsWholeNumber(std::string_view pattern, std::string_view after) {
    // A pattern that does not end in a digit always passes. " SEGMENT SIZE 1" followed by "6384"
    // fails, because both the pattern's last byte and the next byte are digits.
    return !IsDigit(pattern.back()) || after.empty() || !IsDigit(after.front());
}

bool IsWholeWordBetween(std::string_view before, std::string_view after) {
    // The start or the end of the text counts as a delimiter.
    return (before.empty() || kx::IsWordDelimiter(before.back())) &&
           (after.empty() || kx::IsWordDelimiter(after.front()));
}

}  // namespace

bool IsWholeWord(const std::string& text, std::size_t position, std::size_t length) {
    // The length is checked against the bytes left after the start, rather than adding position
    // and length, so the sum cannot overflow. A zero length at position size + 1 passes the check.
    if (position < 1 || position - 1 > text.size() || length > text.size() - (position - 1)) return false;
    const std::string_view view(text);
    return IsWholeWordBetween(view.substr(0, position - 1), view.substr(position - 1 + length));
}

namespace kx {

bool ReplaceSubstitutions(std::string& text, const std::vector<std::string>& substitutionList) {
    bool found = false;
    for (const auto& entry : substitutionList) {
        // The split is at the first '=', so the new name may itself contain '='. A line with no
        // '=' or an empty old name is skipped.
        const auto separator = entry.find('=');
        if (separator == std::string::npos || separator == 0) continue;
        const std::string_view oldName = std::string_view(entry).substr(0, separator);
        const std::string_view newName = std::string_view(entry).substr(separator + 1);
        // The whole-word rule is not applied here, so an old name found only inside a longer word
        // still makes the result true.
        if (FoldCaseBytes(text).find(FoldCaseBytes(oldName)) == std::string::npos) continue;
        found = true;
        text = ReplaceOccurrences(text, oldName, newName, true, IsWholeWordBetween);
    }
    return found;
}

bool CallsFunction(std::string_view text, std::string_view function) {
    if (function.empty()) return false;
    const std::string haystack = FoldCaseBytes(text);
    const std::string needle = FoldCaseBytes(function);
    const auto isNamePart = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    };
    // The search advances by one byte, so a match that overlaps a rejected one is still tried.
    for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        if (at > 0 && isNamePart(haystack[at - 1])) continue;
        // Only blanks, tabs and line ends may stand between the name and "(".
        const auto next = haystack.find_first_not_of(" \t\r\n", at + needle.size());
        if (next != std::string::npos && haystack[next] == '(') return true;
    }
    return false;
}

bool RewriteBlobDeclarations(std::string& text) {
    // Once the text passes this test, the segment-size rewrites apply anywhere in it, not only
    // next to the BLOB that was found.
    if (FoldCaseBytes(text).find(" BLOB SUB_TYPE") == std::string::npos) return false;
    std::string rewritten = text;
    for (const auto& rewrite : kBlobRewrites) {
        // Each rewrite works on the result of the previous one, which is why the order of the
        // table matters.
        rewritten = ReplaceOccurrences(rewritten, rewrite.from, rewrite.to, true,
                                       [&rewrite](std::string_view, std::string_view after) {
                                           return EndsWholeNumber(rewrite.from, after);
                                       });
    }
    // A text that already says " BLOB SUB_TYPE TEXT" with no dropped segment size passes the test
    // above but reports no change.
    const bool changed = rewritten != text;
    text = std::move(rewritten);
    return changed;
}

}  // namespace kx
