#include <gtest/gtest.h>

#include "base/kxText.h"

namespace {

struct FormatCase {
    const char* pattern;
    std::vector<kx::FormatArg> args;
    const char* expected;
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Renders) {
    const auto& c = GetParam();
    EXPECT_EQ(kx::Format(c.pattern, c.args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Delphi, FormatTest,
    testing::Values(FormatCase{"%s and %s", {"a", "b"}, "a and b"}, FormatCase{"%d files", {42}, "42 files"},
                    FormatCase{"%d", {-7}, "-7"},
                    FormatCase{"Файл %0:s не существует.", {"x.gdb"}, "Файл x.gdb не существует."},
                    FormatCase{"%1:s-%0:s", {"a", "b"}, "b-a"},
                    FormatCase{"%1:s %s %0:s", {"a", "b", "c"}, "b c a"},  // an index moves the next one
                    FormatCase{"%0:s %0:s", {"a"}, "a a"}, FormatCase{"%1:d of %0:d", {10, 3}, "3 of 10"},
                    FormatCase{"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
                    FormatCase{"[%.4d]", {42}, "[0042]"}, FormatCase{"[%.4d]", {-42}, "[-0042]"},
                    FormatCase{"[%.2s]", {"abcdef"}, "[ab]"}, FormatCase{"[%*d]", {4, 7}, "[   7]"},
                    FormatCase{"%x", {255}, "FF"}, FormatCase{"100%%", {}, "100%"},
                    FormatCase{"%S %D", {"up", 1}, "up 1"},
                    FormatCase{"Необходимо: %d МБ", {5}, "Необходимо: 5 МБ"},
                    FormatCase{"no placeholders", {"unused"}, "no placeholders"}));

TEST(FormatErrors, MissingOrMismatchedArgumentsThrow) {
    const std::vector<std::pair<const char*, std::vector<kx::FormatArg>>> bad = {
        {"%s", {}},   {"%d", {"text"}}, {"%s", {5}},       {"%2:s", {"a", "b"}},
        {"%", {"a"}}, {"%q", {"a"}},    {"%*d", {"a", 1}},
    };
    for (const auto& [pattern, args] : bad) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(kx::Format(pattern, args), std::runtime_error);
    }
}

}  // namespace
