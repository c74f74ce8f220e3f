#include "base/kxIniFile.h"

#include <gtest/gtest.h>

#include "base/kxText.h"
#include "support/kxTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

class IniFileTest : public testing::Test {
protected:
    // Writes the UTF-8 text as a Windows-1251 file with CR LF line ends.
    kx::IniFile Make(const std::string& text) {
        std::string crlf;
        for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        kxtest::WriteFile(path_, kx::Utf8ToCp1251(crlf));
        return kx::IniFile(path_);
    }
    std::string OnDisk() const { return kx::Cp1251ToUtf8(kxtest::ReadFile(path_)); }

    kxtest::TempDir dir_;
    std::string path_ = dir_.File("test.ini");
};

TEST_F(IniFileTest, SectionsAndKeysIgnoreCaseAndFirstOccurrenceWins) {
    auto ini = Make(
        "; leading comment\n"
        "[Main]\n"
        "Key=first\n"
        "key = second\n"
        "Other=\"quoted value\"\n"
        "[main]\n"
        "Key=from the second section\n"
        "Extra=1\n"
        "[Русский]\n"
        "lsHello=Привет\n");
    EXPECT_EQ(ini.ReadString("MAIN", "KEY"), "first");
    EXPECT_EQ(ini.ReadString("main", "other"), "quoted value");
    EXPECT_EQ(ini.ReadSection("Main"), (Lines{"Key", "key", "Other"}));
    EXPECT_EQ(ini.ReadSectionValues("Main"), (Lines{"Key=first", "key=first", "Other=quoted value"}));
    EXPECT_FALSE(ini.ValueExists("Main", "Extra"));
    EXPECT_EQ(ini.ReadSections(), (Lines{"Main", "Русский"}));
    EXPECT_EQ(ini.ReadString("РУССКИЙ", "LSHELLO"), "Привет");
    EXPECT_EQ(ini.ReadString("Missing", "Key", "fallback"), "fallback");
}

TEST_F(IniFileTest, ASectionCountsOnlyWithAKey) {
    auto ini = Make("[Empty]\n; only a comment\n\n[Full]\nlone line\n");
    EXPECT_FALSE(ini.SectionExists("Empty"));
    EXPECT_TRUE(ini.SectionHeaderExists("Empty"));
    EXPECT_TRUE(ini.SectionExists("Full"));
    EXPECT_EQ(ini.ReadSectionValues("Full"), (Lines{"lone line="}));
    EXPECT_EQ(ini.ReadSections(), (Lines{"Empty", "Full"}));
}

TEST_F(IniFileTest, ValuesAreCutAt2047Characters) {
    const std::string longValue(3000, 'x');
    const std::string cyrillic(2100 * 2, '\0');
    std::string letters;
    for (int i = 0; i < 2100; ++i) letters += "ж";
    auto ini = Make("[S]\nLong=" + longValue + "\nCyr=" + letters + "\n");
    EXPECT_EQ(ini.ReadString("S", "Long"), std::string(2047, 'x'));
    EXPECT_EQ(ini.ReadString("S", "Cyr").size(), 2047u * 2);
}

TEST_F(IniFileTest, IntegersFallBackWhenNotANumber) {
    auto ini = Make("[C]\nA=4096\nB=abc\nC=12x\nD=0x10\nE=\nF=99999999999\nG=-5\n");
    const std::pair<const char*, int> cases[] = {{"A", 4096}, {"B", 7}, {"C", 7},  {"D", 16},
                                                 {"E", 7},    {"F", 7}, {"G", -5}, {"Missing", 7}};
    for (const auto& [key, expected] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ini.ReadInteger("C", key, 7), expected);
    }
}

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
    kx::IniFile ini(dir_.File("none.ini"));
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_FALSE(ini.SectionExists("S"));
    EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}

TEST_F(IniFileTest, WritingKeepsTheRestOfTheFile) {
    auto ini = Make("; top comment\n[A]\nx=1\n\n[B]\ny=2\n; note\n\n[C]\nz=3\n");
    ini.WriteString("b", "Y", "20");
    ini.WriteString("B", "w", "new");
    ini.WriteString("D", "k", "v");
    EXPECT_EQ(OnDisk(),
              "; top comment\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=20\r\n; note\r\nw=new\r\n\r\n[C]\r\nz=3\r\n"
              "\r\n[D]\r\nk=v\r\n");
}

TEST_F(IniFileTest, EraseAndReplaceSections) {
    auto ini = Make("[A]\nx=1\n\n[List]\nold=1\n\n[B]\ny=2\n[list]\nagain=1\n");
    ini.ReplaceSection("LIST", {{"ABS", "1"}, {"MOD", "1"}});
    EXPECT_EQ(OnDisk(), "[A]\r\nx=1\r\n\r\n[LIST]\r\nABS=1\r\nMOD=1\r\n\r\n[B]\r\ny=2\r\n");
    ini.ReplaceSection("List", {});
    EXPECT_FALSE(ini.SectionExists("List"));
    EXPECT_TRUE(ini.SectionHeaderExists("List"));
    ini.EraseSection("list");
    EXPECT_EQ(OnDisk(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ini.EraseSection("absent");
    EXPECT_EQ(ini.ReadString("B", "y"), "2");
}

TEST_F(IniFileTest, WritingCreatesTheFileInWindows1251) {
    kx::IniFile ini(dir_.File("new.ini"));
    ini.WriteString("Язык", "lsHello", "Привет");
    EXPECT_EQ(kxtest::ReadFile(ini.Path()), "[\xdf\xe7\xfb\xea]\r\nlsHello=\xcf\xf0\xe8\xe2\xe5\xf2\r\n");
}

TEST_F(IniFileTest, ByteOrderMarkMeansUtf8AndIsKept) {
    kxtest::WriteFile(path_, "\xEF\xBB\xBF[S]\r\nk=Привет\r\n");
    kx::IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("S", "k"), "Привет");
    ini.WriteString("S", "m", "ў");
    EXPECT_EQ(kxtest::ReadFile(path_), "\xEF\xBB\xBF[S]\r\nk=Привет\r\nm=ў\r\n");
}

TEST_F(IniFileTest, UnwritableFileReportsItsName) {
    kx::IniFile ini(dir_.File("no-such-dir/x.ini"));
    EXPECT_EQ(kxtest::MessageOfThrown<std::runtime_error>([&] { ini.WriteString("S", "k", "v"); }),
              "Cannot write \"" + ini.Path() + "\": No such file or directory");
}

}  // namespace
