#include "base/kxText.h"

#include <gtest/gtest.h>

#include "platform/kxCharset.h"

namespace {

TEST(Cp1251, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string utf8 = kx::Cp1251ToUtf8(all);
    EXPECT_EQ(kx::Utf8ToCp1251(utf8), all);
}

TEST(Cp1251, AgreesWithIconvOnEveryDefinedByte) {
    for (int b = 0x80; b < 256; ++b) {
        if (b == 0x98) continue;  // no character in the code page
        const std::string byte(1, static_cast<char>(b));
        SCOPED_TRACE(b);
        EXPECT_EQ(kx::Cp1251ToUtf8(byte), kx::charset::Convert(byte, "CP1251", "UTF-8"));
    }
}

TEST(Cp1251, KnownTexts) {
    struct Case {
        std::string cp1251;
        std::string utf8;
    } cases[] = {
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "Привет"},
        {"\xb2\xb3\xaf\xbf\xaa\xba\xa5\xb4", "ІіЇїЄєҐґ"},
        {"\xa1\xa2\xb9", "Ўў№"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(kx::Cp1251ToUtf8(c.cp1251), c.utf8);
        EXPECT_EQ(kx::Utf8ToCp1251(c.utf8), c.cp1251);
    }
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(kx::Utf8ToCp1251("a\xe4\xb8\xad"
                               "b"),
              "a?b");  // a CJK character
    EXPECT_EQ(kx::Utf8ToCp1251("a\xff"
                               "b"),
              "a?b");  // not UTF-8 at all
}

TEST(Text, TrimAndCase) {
    EXPECT_EQ(kx::Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(kx::Trim("   "), "");
    EXPECT_TRUE(kx::SameTextAscii("lsHello", "LSHELLO"));
    EXPECT_FALSE(kx::SameTextAscii("Привет", "ПРИВЕТ"));
    EXPECT_TRUE(kx::SameText("Українська", "УКРАЇНСЬКА"));
    EXPECT_TRUE(kx::SameText("ёжик ґ", "ЁЖИК Ґ"));
    EXPECT_FALSE(kx::SameText("a", "ab"));
}

TEST(Console, TextPassesUnchangedOnUtf8Consoles) {
    if (kx::charset::ConsoleEncoding() != "UTF-8" && kx::charset::ConsoleEncoding() != "ANSI_X3.4-1968") {
        GTEST_SKIP() << "console is " << kx::charset::ConsoleEncoding();
    }
    EXPECT_EQ(kx::ToConsole("Привет"), "Привет");
    EXPECT_EQ(kx::FromConsole("Привет"), "Привет");
}

std::string NumberedLines(int count, const std::string& ending) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + ending;
    return text;
}

TEST(LimitTextLines, CutsAfterTheLimit) {
    struct Case {
        std::string text;
        int limit;
        std::string expected;
    } cases[] = {
        {NumberedLines(30, "\r\n"), 25, NumberedLines(25, "\r\n") + "...\r\n"},
        {NumberedLines(25, "\n"), 25, NumberedLines(25, "\r\n")},
        {NumberedLines(26, "\r"), 25, NumberedLines(25, "\r\n") + "...\r\n"},
        {"a\rb\nc\r\nd", 25, "a\r\nb\r\nc\r\nd\r\n"},
        {"a\n\rb", 25, "a\r\n\r\nb\r\n"},  // LF then CR: two line ends
        {"a\r\n\r\n", 25, "a\r\n\r\n"},
        {"", 25, ""},
        {"a\r\nb", 1, "a\r\n...\r\n"},
        {"a", 0, "...\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(LimitTextLines(c.text, c.limit), c.expected);
    }
}

}  // namespace
