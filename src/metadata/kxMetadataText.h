// Text operations of the metadata editor: commenting procedure and trigger bodies out and back in, the
// comment and whole-word tests they rest on, external function substitution and the shortening of server
// messages. They keep no state and touch no database. Texts are UTF-8; positions are byte positions counted
// from 1; searches ignore the case of letters (Latin and Cyrillic) without changing any byte position.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Comments the body of a procedure or trigger text out: the opening marker after the first BEGIN that is a
/// whole word outside a marked or line comment, every inner "/*" and "*/" after it neutralised as "/@@*" and
/// "*@@/", the closing marker (and, with addSuspend, the suspend block) before the last END, then the blob
/// declaration rewrites after the header (parameters keep theirs). Returns false and leaves the text
/// unchanged when it already carries the opening marker (in any case of letters) or holds no such BEGIN.
/// Never fails.
bool CommentText(std::string& text, bool addSuspend);

/// Undoes CommentText: removes the markers and the suspend block, restores neutralised comments and applies
/// the blob declaration rewrites after the header. Returns false and leaves the text unchanged when it
/// carries no opening marker. Never fails.
bool UncommentText(std::string& text);

/// True when the 1-based position lies inside a marked block comment ("/*===" to "===*/") or a line comment
/// ("--" to CR LF). An opener without a closer makes its comment run to the end of the text. Never fails.
bool IsInsideComment(std::size_t position, const std::string& text);

/// True when the stretch of the given length at the 1-based position has a word delimiter (or the start or
/// the end of the text) on both sides. Delimiters: NUL, LF, CR, blank and ! ( ) * + - / < = > ^ ~. A stretch
/// that does not lie inside the text is no whole word.
bool IsWholeWord(const std::string& text, std::size_t position, std::size_t length);

namespace kx {

/// Put right after the BEGIN of a commented body; its presence marks a text as commented.
inline constexpr std::string_view kOpeningMarker = " /*=== MVN_CONV_COMM ";
/// Put right before the last END of a commented body.
inline constexpr std::string_view kClosingMarker = " MVN_CONV_COMM ===*/ ";
/// Keeps a commented selectable procedure valid; put between the closing marker and END.
inline constexpr std::string_view kSuspendBlock =
    " /*=== MVN_SUSPEND_TEMP ===*/SUSPEND;/*=== MVN_SUSPEND_TEMP ===*/ ";

/// Applies name=value lines (old external function name = new name) in list order, each on the text the
/// earlier ones left: every whole-word occurrence of the old name, in any case of letters, becomes the new
/// name as written. Returns true when any old name occurs in the text at all, whole word or not. Lines
/// without a name are skipped.
bool ReplaceSubstitutions(std::string& text, const std::vector<std::string>& substitutionList);

/// True when the text calls the function: its name, in any case of letters, with no letter, digit, "_" or "$"
/// before it and "(" after it, blanks allowed between. Comments and literals are not told apart.
bool CallsFunction(std::string_view text, std::string_view function);

/// Brings BLOB declarations to BLOB SUB_TYPE TEXT without a segment size when the text contains
/// " BLOB SUB_TYPE" (any case): sub types 0, 1, 2 and BLR become TEXT, segment sizes 80, 1024 and 1 are
/// dropped. A number is replaced only whole, so SEGMENT SIZE 16384 stays. Returns true when the text changed.
bool RewriteBlobDeclarations(std::string& text);

}  // namespace kx
