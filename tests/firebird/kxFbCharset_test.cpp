/*
 * Tests kx::fb::Charset, which converts text between UTF-8 and a database character set named by
 * its Firebird name. Names are trimmed and upper-cased, and an empty name becomes NONE. The UTF-8
 * sets pass text unchanged. WIN1251, NONE, OCTETS and the empty name convert as Windows-1251,
 * other single-byte sets convert through the system converter, and unknown sets pass bytes
 * through.
 */
#include "firebird/kxFbCharset.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kx::fb::Charset;

// Every byte value from 0 to 255 once, in order, for the round-trip check.
std::string AllBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(FbCharsetTest, NamesAreUpperCaseAndNoneWhenEmpty) {
    EXPECT_EQ(Charset().Name(), "NONE");
    EXPECT_EQ(Charset(" win1251 ").Name(), "WIN1251");
}

TEST(FbCharsetTest, Utf8PassesUnchanged) {
    for (const char* name : {"UTF8", "UNICODE_FSS"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Charset(name).FromUtf8("Привет"), "Привет");
        EXPECT_EQ(Charset(name).ToUtf8("Привет"), "Привет");
    }
}

TEST(FbCharsetTest, Win1251NoneAndOctetsAreWindows1251AndLoseNoByte) {
    for (const char* name : {"WIN1251", "NONE", "OCTETS", ""}) {
        SCOPED_TRACE(name);
        const Charset charset(name);
        EXPECT_EQ(charset.FromUtf8("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
        EXPECT_EQ(charset.ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
        // ToUtf8 followed by FromUtf8 must give back all 256 bytes, so none is dropped or replaced
        // on the way.
        EXPECT_EQ(charset.FromUtf8(charset.ToUtf8(AllBytes())), AllBytes());
    }
}

// The lower-case "win1250" shows that these sets are matched regardless of case, and each case is
// checked in both directions.
TEST(FbCharsetTest, OtherSingleByteSetsGoThroughTheSystemConverter) {
    struct Case {
        const char* name;
        const char* bytes;
        const char* text;
    };
    for (const Case& c : {Case{"WIN1252", "\xE9", "é"}, Case{"KOI8R", "\xF0\xD2\xC9", "При"},
                          Case{"DOS866", "\x8F\xE0\xA8", "При"}, Case{"ISO8859_5", "\xBF\xE0\xD8", "При"},
                          Case{"win1250", "\x8A", "Š"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Charset(c.name).ToUtf8(c.bytes), c.text);
        EXPECT_EQ(Charset(c.name).FromUtf8(c.text), c.bytes);
    }
}

// A set the class does not convert leaves bytes as they are in both directions rather than
// rejecting them.
TEST(FbCharsetTest, UnknownSetsPassBytesThrough) {
    const Charset charset("SJIS_0208");
    EXPECT_EQ(charset.ToUtf8("\x82\xA0"), "\x82\xA0");
    EXPECT_EQ(charset.FromUtf8("abc"), "abc");
}

}  // namespace
