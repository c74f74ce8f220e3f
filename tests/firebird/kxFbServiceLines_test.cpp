/*
 * Tests ServiceLines, which joins pieces of service output into whole lines. Take gives a line
 * only when its piece ends one, and Rest gives the unfinished text when the action ends. A single
 * trailing space is dropped from a line, while inner spaces and a second trailing space are kept:
 * "gbak:b  " gives "gbak:b ".
 */
#include "firebird/detail/kxFbServiceLines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Piece = std::pair<const char*, bool>;  // the text, and whether its line ended there

// Every line given out, then what the end of the action gives.
std::vector<std::string> LinesOf(const std::vector<Piece>& pieces) {
    // One ServiceLines carries the unfinished text from one piece to the next, so all pieces of a
    // case go through the same object.
    kx::fb::ServiceLines lines;
    std::vector<std::string> whole;
    for (const auto& [text, ended] : pieces) {
        if (auto line = lines.Take(text, ended)) whole.push_back(*line);
    }
    // The text left after the last piece is prefixed with "end: " so it can be told apart from a
    // line that ended normally.
    if (auto rest = lines.Rest()) whole.push_back("end: " + *rest);
    return whole;
}

TEST(ServiceLinesTest, APieceCutShortByTheWaitIsJoinedToTheRestOfItsLine) {
    const struct {
        const char* description;
        std::vector<Piece> pieces;
        std::vector<std::string> lines;
    } cases[] = {
        {"whole lines", {{"gbak:a ", true}, {"gbak:b  ", true}}, {"gbak:a", "gbak:b "}},
        {"a line in two",
         {{"gbak:", false}, {"    writing domain RDB$10 ", true}},
         {"gbak:    writing domain RDB$10"}},
        {"a line in three",
         {{"gba", false}, {"k:restoring ", false}, {"domain RDB$535 ", true}},
         {"gbak:restoring domain RDB$535"}},
        {"a last line without its line feed",
         {{"gbak:a ", true}, {"gbak:last", true}},
         {"gbak:a", "gbak:last"}},
        {"the action ends in the middle of a line",
         {{"gbak:a ", true}, {"gbak:last", false}},
         {"gbak:a", "end: gbak:last"}},
        {"nothing", {}, {}},
    };
    // With no pieces, neither Take nor Rest gives anything.
    for (const auto& c : cases) EXPECT_EQ(LinesOf(c.pieces), c.lines) << c.description;
}

}  // namespace
