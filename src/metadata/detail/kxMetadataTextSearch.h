// Search and replacement on UTF-8 bytes for the metadata text operations. Case is ignored by folding both
// sides byte for byte, so every index found in the folded text is the same byte index in the original.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kx {

/// Upper case of ASCII letters and of the two-byte Cyrillic letters (those Windows-1251 knows); every other
/// byte is kept, so the result has the length of the text, malformed UTF-8 included.
std::string FoldCaseBytes(std::string_view text);

/// NUL, LF, CR, blank and ! ( ) * + - / < = > ^ ~: what may stand beside a whole word.
bool IsWordDelimiter(char c);

/// Decides whether one occurrence is replaced: before is the text up to it with the earlier replacements
/// made, after the untouched text behind it.
using OccurrenceFilter = std::function<bool(std::string_view before, std::string_view after)>;

/// Replaces, left to right, the occurrences of a non-empty pattern that the filter takes; the search goes on
/// behind each occurrence, so replacement text is never searched again.
std::string ReplaceOccurrences(std::string_view text, std::string_view pattern, std::string_view replacement,
                               bool ignoreCase, const OccurrenceFilter& filter);

/// Every occurrence of the pattern, case included, replaced.
std::string ReplaceExact(std::string_view text, std::string_view pattern, std::string_view replacement);

}  // namespace kx
