#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxLanguageFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>

#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "support/kxStandInTools.h"
#include "support/kxTestSupport.h"

namespace {

using Lines = std::vector<std::string>;

const char* const kShippedLanguages[] = {"Русский", "English", "Українська", "Беларуская"};

// A program directory of its own with "DefData/languages.ini"; the table is back to the defaults afterwards.
class LocalizationTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_.File("DefData"));
        TkxFileSystemHelper::SetProgramDirectory(dir_.Path());
    }
    void TearDown() override {
        SetDefaultStrings();
        TkxFileSystemHelper::SetProgramDirectory("");
    }

    // Writes the UTF-8 lines as a Windows-1251 file with CR LF line ends.
    void WriteLanguages(const Lines& lines) {
        std::string text;
        for (const auto& line : lines) text += line + "\r\n";
        kxtest::WriteFile(dir_.File("DefData/languages.ini"), kx::Utf8ToCp1251(text));
    }
    // A file holding one section "Test" with the given lines.
    void LoadTestSection(const Lines& lines) {
        Lines file{"[Test]"};
        file.insert(file.end(), lines.begin(), lines.end());
        WriteLanguages(file);
        LoadLanguage("Test");
    }

    kxtest::TempDir dir_;
};

void ExpectDefaultTable() {
    for (int index = 0; index <= lsLastID; ++index) {
        const auto id = static_cast<TkxLocalizedStringID>(index);
        EXPECT_EQ(GetLocalizedString(id), kx::DefaultLocalizedString(id)) << kx::LocalizedStringName(id);
    }
}

std::vector<std::string> Placeholders(const std::string& text) {
    static const std::regex placeholder("%(\\d+:)?[sd]");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
        found.push_back(it->str());
    }
    return found;
}

TEST(LocalizationDefaults, TheTableHoldsTheBuiltInTextsWithoutAnyCall) {
    EXPECT_EQ(GetLocalizedString(lsApplicationCaption), "Morvane");
    EXPECT_EQ(GetLocalizedString(lsHello), "Приветствие");
    EXPECT_EQ(GetLocalizedString(lsWantDiskSpace), "Необходимо: %d МБ");
    EXPECT_EQ(GetLocalizedString(lsDatabaseNULLCheckMessage),
              "В колонке \"%s\" таблицы \"%s\" присутствуют недопустимые NULL значения");
    EXPECT_EQ(GetLocalizedString(lsBackupBrowseMask), "Архив базы данных");
    for (const auto id : {lsEmptyLocalizedEntry, lsStep07Success, lsDiskSpaceQuantifier, lsLastID}) {
        EXPECT_EQ(GetLocalizedString(id), "") << kx::LocalizedStringName(id);
    }
}

TEST(LocalizationDefaults, SetDefaultStringsUndoesEveryChangeAndLastIDHasNoSlot) {
    SetLocalizedString(lsHello, "changed");
    SetLocalizedString(lsStep07Success, "changed");
    SetLocalizedString(lsLastID, "ignored");
    EXPECT_EQ(GetLocalizedString(lsHello), "changed");
    EXPECT_EQ(GetLocalizedString(lsLastID), "");
    SetDefaultStrings();
    ExpectDefaultTable();
}

TEST(DecodeTextEscapes, DecodesLineBreaksTabsAndBackslashes) {
    struct Case {
        const char* description;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"line break", "a\\nb", "a\r\nb"},
        {"line break in upper case", "a\\Nb", "a\r\nb"},
        {"tab in either case", "\\ta\\Tb", "\ta\tb"},
        {"doubled backslashes in a path", "C:\\\\Base\\\\main.gdb", "C:\\Base\\main.gdb"},
        {"doubled backslash before n is no line break", "a\\\\nb", "a\\nb"},
        {"three backslashes and n", "a\\\\\\nb", "a\\\r\nb"},
        {"backslash before another letter stays", "\\x\\Base", "\\x\\Base"},
        {"lone backslash at the end stays", "end\\", "end\\"},
        {"Cyrillic around escapes", "Привет\\nмир\\tвсем", "Привет\r\nмир\tвсем"},
        {"nothing to decode", "plain text", "plain text"},
        {"empty", "", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.description);
        std::string text = test.input;
        DecodeTextEscapes(text);
        EXPECT_EQ(text, test.expected);
    }
}

TEST(FindLocalizedStringID, ComparesAsciiLettersWithoutRegardToCase) {
    const std::pair<std::string, TkxLocalizedStringID> cases[] = {
        {"lsHello", lsHello},
        {"LSHELLO", lsHello},
        {"lshello", lsHello},
        {"lsApplicationCaption", lsApplicationCaption},
        {"LSBACKUPBROWSEMASK", lsBackupBrowseMask},
        {"lsPageSize_02", lsPageSize_02},
        {"lsLastID", lsLastID},
        {"lsEmptyLocalizedEntry", lsEmptyLocalizedEntry},
        {"", lsEmptyLocalizedEntry},
        {"lsNothing", lsEmptyLocalizedEntry},
        {"lsHello ", lsEmptyLocalizedEntry},
        {"lsHell", lsEmptyLocalizedEntry},
        {"lsHello.1", lsEmptyLocalizedEntry},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FindLocalizedStringID(name), expected);
    }
}

TEST(FindLocalizedStringID, EveryNameLeadsBackToItsIdentifier) {
    for (int index = 0; index <= lsLastID; ++index) {
        const auto id = static_cast<TkxLocalizedStringID>(index);
        EXPECT_EQ(FindLocalizedStringID(kx::LocalizedStringName(id)), id) << kx::LocalizedStringName(id);
    }
}

TEST_F(LocalizationTest, KeysAndNumberedPartsBuildTheText) {
    struct Case {
        const char* description;
        Lines lines;
        std::string expected;  // lsHello afterwards
    };
    const Case cases[] = {
        {"key in another letter case", {"LSHELLO=Hi"}, "Hi"},
        {"escapes are decoded", {"lsHello=a\\nb\\\\c"}, "a\r\nb\\c"},
        {"a value may hold '='", {"lsHello=a=b"}, "a=b"},
        {"parts join with a blank", {"lsHello.1=a", "lsHello.2=b", "lsHello.3=c"}, "a b c"},
        {"no blank after a line break", {"lsHello.1=a\\n", "lsHello.2=b"}, "a\r\nb"},
        {"no blank after a tab", {"lsHello.1=a\\t", "lsHello.2=b"}, "a\tb"},
        // The INI reader keeps the blank inside quotes.
        {"no second blank after a blank", {"lsHello.1=\"a \"", "lsHello.2=b"}, "a b"},
        {"blank after a Cyrillic letter", {"lsHello.1=Привет", "lsHello.2=мир"}, "Привет мир"},
        {"part 2 alone appends to the default", {"lsHello.2=b"}, "Приветствие b"},
        {"part 2 before part 1 is lost", {"lsHello.2=b", "lsHello.1=a"}, "a"},
        {"part 01 acts like 1", {"lsHello.2=b", "lsHello.01=a"}, "a"},
        {"part 0 appends", {"lsHello.0=b"}, "Приветствие b"},
        {"part number with blanks", {"lsHello. 2 =b"}, "Приветствие b"},
        {"largest part number", {"lsHello.2147483647=b"}, "Приветствие b"},
        {"part number with a letter is ignored", {"lsHello.2a=b"}, "Приветствие"},
        {"part number with a minus is ignored", {"lsHello.-1=b"}, "Приветствие"},
        {"empty part number is ignored", {"lsHello.=b"}, "Приветствие"},
        {"unknown name before the dot is ignored", {"lsHell.1=b"}, "Приветствие"},
        {"key names only the first dot", {"lsHello.1.2=b"}, "Приветствие"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.description);
        SetDefaultStrings();
        LoadTestSection(test.lines);
        EXPECT_EQ(GetLocalizedString(lsHello), test.expected);
    }
}

TEST_F(LocalizationTest, KeysNamingNoSlotChangeNothing) {
    LoadTestSection({"lsLastID=x", "lsEmptyLocalizedEntry=x", "lsNothing=x", "lsLastID.1=x", "lsLastID.2=x",
                     "lsEmptyLocalizedEntry.2=x", "=x", "lsStep01.x=x"});
    ExpectDefaultTable();
}

TEST_F(LocalizationTest, APartNumberBeyond32BitsEndsTheLoadThere) {
    for (const std::string number : {"2147483648", "99999999999999999999"}) {
        SCOPED_TRACE(number);
        SetDefaultStrings();
        EXPECT_THROW(LoadTestSection({"lsStep01=before", "lsHello." + number + "=x", "lsStep02=after"}),
                     std::runtime_error);
        EXPECT_EQ(GetLocalizedString(lsStep01), "before");
        EXPECT_EQ(GetLocalizedString(lsHello), "Приветствие");
        EXPECT_EQ(GetLocalizedString(lsStep02), "Выбор файла базы данных");
    }
}

TEST_F(LocalizationTest, AMissingOrEmptySectionFailsAndChangesNothing) {
    WriteLanguages({"[Empty]", "; no keys", "[Full]", "lsHello=x"});
    EXPECT_THROW(LoadLanguage("Empty"), EkxConfigFileReadError);
    EXPECT_THROW(LoadLanguage("Missing"), EkxConfigFileReadError);
    ExpectDefaultTable();
    std::filesystem::remove(dir_.File("DefData/languages.ini"));
    EXPECT_THROW(LoadLanguage("Full"), EkxConfigFileReadError);
    ExpectDefaultTable();
}

TEST_F(LocalizationTest, ALanguageOverlaysTheOneBefore) {
    WriteLanguages({"[First]", "lsHello=one", "lsStep01=first", "[second]", "lsStep01=second"});
    LoadLanguage("First");
    LoadLanguage("SECOND");
    EXPECT_EQ(GetLocalizedString(lsHello), "one");
    EXPECT_EQ(GetLocalizedString(lsStep01), "second");
    EXPECT_EQ(GetLocalizedString(lsStep02), "Выбор файла базы данных");
}

// The user's locale as the environment names it; an empty variable counts as unset.
class ScopedLocale {
public:
    ScopedLocale(const std::string& all, const std::string& messages, const std::string& lang)
        : all_("LC_ALL", all), messages_("LC_MESSAGES", messages), lang_("LANG", lang) {}

private:
    kxtest::ScopedEnvironmentVariable all_;
    kxtest::ScopedEnvironmentVariable messages_;
    kxtest::ScopedEnvironmentVariable lang_;
};

TEST_F(LocalizationTest, TheStartLanguageFollowsTheUsersLocale) {
    // Each language greets with its own name.
    Lines file;
    for (const std::string language : kShippedLanguages) {
        file.insert(file.end(), {"[" + language + "]", "lsHello=" + language});
    }
    WriteLanguages(file);
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {"", "", "uk_UA.UTF-8", "Українська"},
        {"", "", "ru_RU.UTF-8", "Русский"},
        {"", "", "be_BY.UTF-8@latin", "Беларуская"},
        {"", "", "uk", "Українська"},
        {"", "", "de_DE", "English"},
        {"", "", "C", "English"},
        {"", "", "", "English"},
        {"ru_RU.UTF-8", "be_BY.UTF-8", "uk_UA.UTF-8", "Русский"},
        {"", "be_BY.UTF-8", "uk_UA.UTF-8", "Беларуская"},
        {"C.UTF-8", "", "uk_UA.UTF-8", "English"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + c.all + " LC_MESSAGES=" + c.messages + " LANG=" + c.lang);
        const ScopedLocale locale(c.all, c.messages, c.lang);
        SelectStartLanguage();
        EXPECT_EQ(GetCurrentLanguage(), c.expected);
        EXPECT_EQ(GetLocalizedString(lsHello), c.expected);
    }
}

TEST_F(LocalizationTest, WithoutTheStartLanguageTheDefaultsStaySilently) {
    const ScopedLocale ukrainian("", "", "uk_UA.UTF-8");
    struct Case {
        const char* description;
        Lines file;  // empty: no "languages.ini" at all
    };
    const Case cases[] = {
        {"no such section", {"[English]", "lsHello=Welcome"}},
        {"section without keys", {"[Українська]", "[English]", "lsHello=Welcome"}},
        {"no file", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.description);
        std::filesystem::remove(dir_.File("DefData/languages.ini"));
        if (!test.file.empty()) WriteLanguages(test.file);
        SelectStartLanguage();
        EXPECT_EQ(GetCurrentLanguage(), "");
        ExpectDefaultTable();
    }
}

TEST_F(LocalizationTest, AFailedStartKeepsTheLinesBeforeTheFailure) {
    const ScopedLocale ukrainian("", "", "uk_UA.UTF-8");
    WriteLanguages({"[Українська]", "lsStep01=Вітання", "lsHello.9999999999=x", "lsStep02=later"});
    SelectStartLanguage();
    EXPECT_EQ(GetCurrentLanguage(), "");
    EXPECT_EQ(GetLocalizedString(lsStep01), "Вітання");
    EXPECT_EQ(GetLocalizedString(lsStep02), "Выбор файла базы данных");
}

// The shipped file, read through the program's own lookup from a copy in the test's program directory.
class ShippedLanguagesTest : public LocalizationTest {
protected:
    void SetUp() override {
        LocalizationTest::SetUp();
        shipped_ = kxtest::ReadFile(kxtest::SourcePath("DefData/languages.ini"));
        kxtest::WriteFile(dir_.File("DefData/languages.ini"), shipped_);
    }

    // Loads the language over a table where every slot holds a marker, so a text it lacks stays visible.
    void LoadOverMarkers(const std::string& language) {
        for (int index = 0; index < kx::kLocalizedStringCount; ++index) {
            SetLocalizedString(static_cast<TkxLocalizedStringID>(index), kMarker);
        }
        LoadLanguage(language);
    }

    static constexpr const char* kMarker = "\x01missing";
    std::string shipped_;
};

TEST_F(ShippedLanguagesTest, IsWindows1251WithCrLfAndHasTheFourLanguagesInOrder) {
    ASSERT_FALSE(shipped_.starts_with("\xEF\xBB\xBF"));
    for (std::size_t at = shipped_.find('\n'); at != std::string::npos; at = shipped_.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && shipped_[at - 1] == '\r') << "bare LF at byte " << at;
    }
    EXPECT_EQ(shipped_.find('\x98'), std::string::npos) << "0x98 is no character in Windows-1251";
    EXPECT_NE(kx::Cp1251ToUtf8(shipped_).find("[Беларуская]\r\n"), std::string::npos);

    Lines sections;
    TkxConfigFileManager::ReadLanguageList(sections);
    EXPECT_EQ(sections, Lines(std::begin(kShippedLanguages), std::end(kShippedLanguages)));
}

TEST_F(ShippedLanguagesTest, EveryLanguageGivesEveryTextWithTheDefaultsPlaceholders) {
    for (const std::string language : kShippedLanguages) {
        SCOPED_TRACE(language);
        LoadOverMarkers(language);
        for (int index = 0; index < kx::kLocalizedStringCount; ++index) {
            const auto id = static_cast<TkxLocalizedStringID>(index);
            if (id == lsEmptyLocalizedEntry) continue;
            const std::string text = GetLocalizedString(id);
            SCOPED_TRACE(std::string(kx::LocalizedStringName(id)) + "=" + text);
            EXPECT_NE(text, kMarker);
            EXPECT_FALSE(text.empty());
            // lsWantDiskSpace is glued to a figure, never used as a format.
            const std::string defaultText(kx::DefaultLocalizedString(id));
            EXPECT_EQ(Placeholders(text), id == lsWantDiskSpace ? Lines{} : Placeholders(defaultText));
        }
        EXPECT_EQ(GetLocalizedString(lsApplicationCaption), "Morvane");
    }
}

TEST_F(ShippedLanguagesTest, FreeSpaceLinesReadWell) {
    const std::pair<std::string, std::string> expected[] = {
        {"Русский", "Необходимо: 6 МБ"},
        {"English", "Required: 6 MB"},
        {"Українська", "Потрібно: 6 МБ"},
        {"Беларуская", "Патрэбна: 6 МБ"},
    };
    for (const auto& [language, line] : expected) {
        SCOPED_TRACE(language);
        LoadLanguage(language);
        EXPECT_EQ(kx::Format("%s %s %s", {GetLocalizedString(lsWantDiskSpace), std::string("6"),
                                          GetLocalizedString(lsDiskSpaceQuantifier)}),
                  line);
    }
}

TEST_F(ShippedLanguagesTest, TheWelcomeTextIsJoinedFromItsParts) {
    LoadLanguage("English");
    const std::string hello = GetLocalizedString(lsHello);
    EXPECT_TRUE(hello.starts_with("Welcome to the Morvane database conversion wizard.\r\n\r\nThe wizard"));
    EXPECT_NE(hello.find("(ODS 12) by backup and restore. The source database"), std::string::npos);
}

}  // namespace
