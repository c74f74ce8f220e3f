// Commenting procedure and trigger bodies out and back in, the comment test the BEGIN search relies on, and
// the shortening of server messages.
#include "metadata/kxMetadataText.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "metadata/detail/kxMetadataTextSearch.h"

namespace {

constexpr std::string_view kBegin = "BEGIN";
constexpr std::string_view kEnd = "END";
constexpr std::string_view kCommentOpener = "/*";
constexpr std::string_view kCommentCloser = "*/";
constexpr std::string_view kNeutralisedOpener = "/@@*";
constexpr std::string_view kNeutralisedCloser = "*@@/";

/// One comment of a kind: from its opener to the start of its closer (npos: to the end of the text).
struct CommentSpan {
    std::size_t opener;
    std::size_t closer;
};

/// The comments of one kind in text order: each ends at the first of the closers after its opener, and the
/// next opener is looked for from there, so the spans are ordered and do not overlap.
std::vector<CommentSpan> FindCommentSpans(std::string_view text, std::string_view opener,
                                          std::initializer_list<std::string_view> closers) {
    std::vector<CommentSpan> spans;
    for (auto at = text.find(opener); at != std::string_view::npos;) {
        std::size_t end = std::string_view::npos;
        for (const std::string_view closer : closers) end = std::min(end, text.find(closer, at));
        spans.push_back({at, end});
        if (end == std::string_view::npos) break;
        at = text.find(opener, end);
    }
    return spans;
}

/// The marked block comments and the line comments of a text, answering for any 0-based index whether it lies
/// strictly between an opener's start and its closer's start.
class CommentMap {
public:
    explicit CommentMap(std::string_view text)
        : marked_(FindCommentSpans(text, "/*===", {"===*/"})),
          line_(FindCommentSpans(text, "--", {"\r", "\n"})) {}

    bool Contains(std::size_t index) const { return IsInside(marked_, index) || IsInside(line_, index); }

private:
    static bool IsInside(const std::vector<CommentSpan>& spans, std::size_t index) {
        // Only the last comment that opens before the index can hold it.
        const auto after = std::partition_point(
            spans.begin(), spans.end(), [index](const CommentSpan& span) { return span.opener < index; });
        return after != spans.begin() && index < std::prev(after)->closer;
    }

    std::vector<CommentSpan> marked_;
    std::vector<CommentSpan> line_;
};

bool IsWordByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) || c == '_' || c == '$' || byte >= 0x80;
}

/// Where the text after `at` goes on once a comment, string literal or quoted name that starts there ends;
/// `at` itself when none starts there.
std::size_t SkipNonCode(const std::string& text, std::size_t at) {
    const std::string_view rest = std::string_view(text).substr(at);
    if (rest.starts_with("--")) {
        const std::size_t end = text.find_first_of("\r\n", at);
        return end == std::string::npos ? text.size() : end;
    }
    if (rest.starts_with("/*")) {
        const std::size_t end = text.find("*/", at + 2);
        return end == std::string::npos ? text.size() : end + 2;
    }
    if (rest.starts_with("'") || rest.starts_with("\"")) {
        // A doubled quote stays inside: the scan simply starts the next literal there.
        const std::size_t end = text.find(text[at], at + 1);
        return end == std::string::npos ? text.size() : end + 1;
    }
    return at;
}

/// Walks the code of a text, leaving out comments, string literals and quoted names: each other byte that is
/// no part of a word goes to `symbol`, each word (0-based start and end) to `word`. A `word` that returns
/// true ends the walk.
template <typename Symbol, typename Word>
void WalkCode(const std::string& text, Symbol&& symbol, Word&& word) {
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t next = SkipNonCode(text, at); next != at) {
            at = next;
            continue;
        }
        if (!IsWordByte(text[at])) {
            symbol(text[at]);
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && IsWordByte(text[end])) ++end;
        if (word(at, end)) return;
        at = end;
    }
}

/// 0-based index of the BEGIN of the main body: the first whole-word BEGIN outside comments and literals that
/// does not belong to a local function or procedure declared before it (DECLARE FUNCTION f ... AS BEGIN ...
/// END). Inside such a routine BEGIN and CASE open what END closes; one without a body ends at its semicolon.
std::optional<std::size_t> FindBodyBegin(const std::string& text) {
    const std::string folded = kx::FoldCaseBytes(text);
    std::string previous;
    bool inRoutine = false;
    bool routineHasBody = false;
    int depth = 0;
    std::optional<std::size_t> begin;
    WalkCode(
        text,
        [&](char c) {
            if (c == ';' && inRoutine && !routineHasBody) inRoutine = false;
        },
        [&](std::size_t at, std::size_t end) {
            const std::string word = folded.substr(at, end - at);
            if (!inRoutine) {
                if (word == kBegin) {
                    begin = at;
                    return true;
                }
                inRoutine = previous == "DECLARE" && (word == "FUNCTION" || word == "PROCEDURE");
                routineHasBody = false;
                depth = 0;
            } else if (word == kBegin || word == "CASE") {
                routineHasBody = routineHasBody || word == kBegin;
                ++depth;
            } else if (word == kEnd && --depth == 0 && routineHasBody) {
                inRoutine = false;
            }
            previous = word;
            return false;
        });
    return begin;
}

/// Puts "@@" inside every "/*" and the "*/" that follows it, so that the body's own comments cannot end the
/// comment that wraps it.
std::string NeutraliseComments(std::string_view body) {
    std::string out;
    out.reserve(body.size() + body.size() / 8);
    std::size_t copied = 0;
    std::size_t searchFrom = 0;
    bool wantOpener = true;
    while (true) {
        const auto at = body.find(wantOpener ? kCommentOpener : kCommentCloser, searchFrom);
        if (at == std::string_view::npos) break;
        out.append(body.substr(copied, at + 1 - copied));
        out += "@@";
        copied = at + 1;
        searchFrom = at + 2;
        wantOpener = !wantOpener;
    }
    out.append(body.substr(copied));
    return out;
}

/// 0-based index just after the header of a routine's text: the first whole-word AS outside comments,
/// literals and parentheses (the parameter list); 0 when there is none.
std::size_t HeaderEnd(const std::string& text) {
    int depth = 0;
    std::size_t headerEnd = 0;
    WalkCode(
        text, [&](char c) { depth += c == '('   ? 1
                                     : c == ')' ? -1
                                                : 0; },
        [&](std::size_t at, std::size_t end) {
            if (depth != 0 || end - at != 2 || kx::FoldCaseBytes(text.substr(at, 2)) != "AS") return false;
            headerEnd = end;
            return true;
        });
    return headerEnd;
}

/// The BLOB declaration rewrites on what follows the header. A parameter keeps its declaration: a binary one
/// serves no column whose values would say it holds text.
void RewriteBlobDeclarationsAfterHeader(std::string& text) {
    const std::size_t headerEnd = HeaderEnd(text);
    std::string rest = text.substr(headerEnd);
    if (kx::RewriteBlobDeclarations(rest)) text = text.substr(0, headerEnd) + rest;
}

/// The closing marker, and the suspend block when asked, right before the last END (a plain search: it may be
/// part of a word or lie in a comment).
void InsertClosingMarker(std::string& text, bool addSuspend) {
    const auto at = kx::FoldCaseBytes(text).rfind(kEnd);
    if (at == std::string::npos) return;
    std::string closing(kx::kClosingMarker);
    if (addSuspend) closing += kx::kSuspendBlock;
    text.insert(at, closing);
}

bool HasOpeningMarker(const std::string& text) {
    return kx::FoldCaseBytes(text).find(kx::FoldCaseBytes(kx::kOpeningMarker)) != std::string::npos;
}

}  // namespace

bool IsInsideComment(std::size_t position, const std::string& text) {
    return position >= 1 && CommentMap(text).Contains(position - 1);
}

bool CommentText(std::string& text, bool addSuspend) {
    if (HasOpeningMarker(text)) return false;
    const auto begin = FindBodyBegin(text);
    if (!begin) return false;
    const std::size_t bodyStart = *begin + kBegin.size();
    std::string commented = text.substr(0, bodyStart);
    commented += kx::kOpeningMarker;
    commented += NeutraliseComments(std::string_view(text).substr(bodyStart));
    InsertClosingMarker(commented, addSuspend);
    RewriteBlobDeclarationsAfterHeader(commented);
    text = std::move(commented);
    return true;
}

bool UncommentText(std::string& text) {
    if (!HasOpeningMarker(text)) return false;
    std::string plain = kx::ReplaceExact(text, kx::kOpeningMarker, "");
    plain = kx::ReplaceExact(plain, kx::kClosingMarker, "");
    plain = kx::ReplaceExact(plain, kx::kSuspendBlock, "");
    plain = kx::ReplaceExact(plain, kNeutralisedOpener, kCommentOpener);
    plain = kx::ReplaceExact(plain, kNeutralisedCloser, kCommentCloser);
    RewriteBlobDeclarationsAfterHeader(plain);
    text = std::move(plain);
    return true;
}
