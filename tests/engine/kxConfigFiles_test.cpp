/*
 * Tests how the helper locates configuration files and how the manager reads and writes them. Each
 * test gets its own program directory, with shipped defaults under DefData and user copies under
 * Data. A read takes a non-empty user copy before the default. A failure surfaces as
 * EkxConfigFileReadError, whose message is the localized text followed by CR LF and indented
 * paths; ReadErrorOf turns it into a string so each case compares the exact message. A write lands
 * only in the user copy and leaves both the default and the file's other section as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "engine/kxUserInteraction.h"
#include "platform/kxFileSystem.h"
#include "support/kxProgramDirectory.h"
#include "support/kxTestSupport.h"
#include "support/kxTmpfsMount.h"

namespace {

using Helper = TkxFileSystemHelper;
using Manager = TkxConfigFileManager;
using Lines = std::vector<std::string>;

// Writes UTF-8 text as a Windows-1251 file with CR LF line ends, creating its directory.
void WriteIni(const std::string& path, const std::string& text) {
    // Each LF is widened to CR LF one character at a time, so "A=1\n" becomes "A=1\r\n". Every
    // other byte, including the UTF-8 bytes of Cyrillic text, passes through unchanged until the
    // code-page conversion.
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The directory is created first because Data does not exist until something creates it, as
    // DefaultAndUserLocations shows.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    kxtest::WriteFile(path, kx::Utf8ToCp1251(crlf));
}

// Records each warning in order and answers every yes/no question with no. A test can then check
// what the manager showed without any prompt.
class RecordingInteraction : public kx::UserInteraction {
public:
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    bool AskYesNo(const std::string&) override { return false; }
    Lines warnings;
};

// Default and User build paths inside the DefData and Data subdirectories of the test's own
// program directory, the two places the helper looks.
class ConfigFilesTest : public testing::Test {
protected:
    std::string Default(const std::string& name) const { return program_.File("DefData/" + name); }
    std::string User(const std::string& name) const { return program_.File("Data/" + name); }

    // The message of the EkxConfigFileReadError the call raises; empty when it raises none.
    template <typename Call>
    static std::string ReadErrorOf(Call call) {
        // Only EkxConfigFileReadError is caught. Any other exception propagates and fails the
        // test, so a wrong exception type is never mistaken for no error.
        try {
            call();
        } catch (const EkxConfigFileReadError& error) {
            return error.what();
        }
        return "";
    }

    kxtest::ScopedProgramDirectory program_;
};

// ---- locations ----

TEST_F(ConfigFilesTest, DefaultAndUserLocations) {
    // Each kind maps to a fixed name in the program directory: the three INI files under DefData,
    // and the server configuration and both UDF libraries directly beside the program.
    const std::pair<TkxConfigFileKind, std::string> defaults[] = {
        {cfLanguages, "DefData/languages.ini"},
        {cfSubstitute, "DefData/substitute.ini"},
        {cfData, "DefData/data.ini"},
        {cfFirebirdConf, "firebird.conf"},
        {cfUDFLibrary, "tovax.so"},
        {cfIBUDFLibrary, "ib_udf.so"},
    };
    for (const auto& [kind, relative] : defaults) {
        EXPECT_EQ(Helper::GetDefaultConfigFileName(kind), program_.File(relative)) << int(kind);
    }
    // Asking for a user file name creates the Data directory as a side effect, so the checks
    // before and after bracket that creation.
    EXPECT_FALSE(kx::fs::DirectoryExists(program_.File("Data")));
    EXPECT_EQ(Helper::GetUserConfigFileName(cfSubstitute), User("substitute.ini"));
    EXPECT_TRUE(kx::fs::DirectoryExists(program_.File("Data")));
    EXPECT_EQ(Helper::GetUserConfigFileName(cfFirebirdConf), "") << "only the INI files have a user copy";
}

TEST_F(ConfigFilesTest, DataDirectoryThatCannotBeMade) {
    // A plain file occupying the Data name makes directory creation fail. The user name then comes
    // back empty rather than pointing into a non-directory.
    kxtest::WriteFile(program_.File("Data"), "a file where the directory should be");
    EXPECT_FALSE(Helper::ForceDataDirectory());
    EXPECT_EQ(Helper::GetUserConfigFileName(cfData), "");

    // ForceDataDirectory creates only Data itself, never missing parents, so a program directory
    // whose parents do not exist also fails.
    Helper::SetProgramDirectory(program_.File("missing/program/"));
    EXPECT_FALSE(Helper::ForceDataDirectory()) << "only one level is created";
}

TEST_F(ConfigFilesTest, ChoosesANonEmptyUserCopyElseTheDefault) {
    struct Case {
        std::string label;
        const char* user;  // nullptr: absent
        const char* def;
        std::string expected;  // "user", "default" or "error"
    };
    const Case cases[] = {
        {"both", "u", "d", "user"},
        {"user only", "u", nullptr, "user"},
        {"empty user", "", "d", "default"},
        {"no user", nullptr, "d", "default"},
        {"both empty", "", "", "error"},
        {"neither", nullptr, nullptr, "error"},
        {"user is a directory", "/", "d", "default"},
    };
    // Both directories are rebuilt for each case, so files from the previous case cannot leak into
    // the choice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(program_.File("Data"));
        std::filesystem::remove_all(program_.File("DefData"));
        std::filesystem::create_directories(program_.File("DefData"));
        std::filesystem::create_directories(program_.File("Data"));
        // The "/" marker puts a directory at the user file's name. The directory is passed over
        // like an empty file, and the default wins.
        if (c.user && std::string(c.user) == "/") {
            std::filesystem::create_directory(User("data.ini"));
        } else if (c.user) {
            kxtest::WriteFile(User("data.ini"), c.user);
        }
        if (c.def) kxtest::WriteFile(Default("data.ini"), c.def);

        // With no usable file, the error lists the default path first and the user path second,
        // each on its own line indented by two spaces after the localized not-found text.
        if (c.expected == "error") {
            EXPECT_EQ(ReadErrorOf([] { Helper::GetConfigFileName(cfData); }),
                      GetLocalizedString(lsFileNotFound) + ":\r\n  " + Default("data.ini") + "\r\n  " +
                          User("data.ini"));
        } else {
            EXPECT_EQ(Helper::GetConfigFileName(cfData),
                      c.expected == "user" ? User("data.ini") : Default("data.ini"));
        }
    }
}

// ---- languages ----

TEST_F(ConfigFilesTest, LanguageListAndSections) {
    // Section names become the language list in file order, while keys stay inside their sections.
    WriteIni(Default("languages.ini"),
             "[Русский]\nlsHello=Привет\n[English]\nlsHello=Hello\nlsStep01=Step\n");
    // The list starts non-empty to prove that reading replaces its contents rather than appending
    // to them.
    Lines list{"old"};
    Manager::ReadLanguageList(list);
    EXPECT_EQ(list, (Lines{"Русский", "English"}));

    // The section is matched without regard to case ("english" finds [English]), and its lines
    // come back as key=value strings.
    Manager::ReadLanguageSection("english", list);
    EXPECT_EQ(list, (Lines{"lsHello=Hello", "lsStep01=Step"}));
    // An unknown language raises a read error formatted with the requested name and followed by
    // the file's path.
    EXPECT_EQ(ReadErrorOf([&] { Manager::ReadLanguageSection("Deutsch", list); }),
              kx::Format(GetLocalizedString(lsLanguageNotFound), {std::string("Deutsch")}) + "\r\n  " +
                  Default("languages.ini"));
}

TEST_F(ConfigFilesTest, MissingLanguageFileIsShownAndKeepsTheList) {
    RecordingInteraction interaction;
    // The interaction is installed only around the call and cleared right after. A later test
    // therefore never reaches this local object once it is gone.
    kx::SetUserInteraction(&interaction);
    Lines list{"kept"};
    Manager::ReadLanguageList(list);
    kx::SetUserInteraction(nullptr);
    // Unlike the section reader, the list reader reports a missing file as a warning and leaves
    // the list untouched instead of throwing.
    EXPECT_EQ(list, (Lines{"kept"}));
    ASSERT_EQ(interaction.warnings.size(), 1u);
    EXPECT_TRUE(interaction.warnings[0].starts_with(GetLocalizedString(lsFileNotFound)))
        << interaction.warnings[0];
}

// ---- function lists ----

TEST_F(ConfigFilesTest, FunctionListsReadFromTheirSections) {
    // One file holds two sections, and each reader takes only the keys of its own section.
    WriteIni(Default("substitute.ini"),
             "[SUBSTITUTE]\nSTRLEN=OCTET_LENGTH\nINVL=COALESCE\n[DELETE_UDF]\nABS=1\n");
    Lines list{"old"};
    Manager::ReadSubstituteList(list);
    EXPECT_EQ(list, (Lines{"STRLEN=OCTET_LENGTH", "INVL=COALESCE"}));
    Manager::ReadDeleteUDFList(list);
    EXPECT_EQ(list, (Lines{"ABS=1"}));
}

// A file that exists but lacks the expected section gives both readers the same wrong-file
// message, and the list keeps its previous content.
TEST_F(ConfigFilesTest, AFileWithoutTheSectionIsWrong) {
    const std::string wrong =
        GetLocalizedString(lsWrongSubstituteFile) + "\r\n  " + Default("substitute.ini");
    WriteIni(Default("substitute.ini"), "[OTHER]\nA=1\n");
    Lines list{"kept"};
    EXPECT_EQ(ReadErrorOf([&] { Manager::ReadSubstituteList(list); }), wrong);
    EXPECT_EQ(ReadErrorOf([&] { Manager::ReadDeleteUDFList(list); }), wrong);
    EXPECT_EQ(list, (Lines{"kept"}));
}

TEST_F(ConfigFilesTest, WritesGoToTheUserCopyAndKeepTheOtherSection) {
    const std::string shipped = "[SUBSTITUTE]\nA=B\n[DELETE_UDF]\nABS=1\n";
    WriteIni(Default("substitute.ini"), shipped);
    WriteIni(User("substitute.ini"), "[DELETE_UDF]\nMOD=1\n[SUBSTITUTE]\nOLD=NEW\n");
    // The read-back below shows how entries are normalised. "lonely" gains an empty value, and
    // "strlen=ignored" is dropped because STRLEN already came first in another case. "=nameless"
    // is dropped for its empty name, and "X=a=b" splits only at its first "=".
    Manager::WriteSubstituteList({"STRLEN=OCTET_LENGTH", "lonely", "strlen=ignored", "=nameless", "X=a=b"});

    Lines list;
    Manager::ReadSubstituteList(list);
    EXPECT_EQ(list, (Lines{"STRLEN=OCTET_LENGTH", "lonely=", "X=a=b"}));
    Manager::ReadDeleteUDFList(list);
    // The user copy's DELETE_UDF entry MOD=1 survives the rewrite of SUBSTITUTE instead of being
    // replaced by the default's ABS=1.
    EXPECT_EQ(list, (Lines{"MOD=1"}));
    // The shipped default is compared byte for byte after decoding, proving the write never
    // touched it.
    EXPECT_EQ(kx::Cp1251ToUtf8(kxtest::ReadFile(Default("substitute.ini"))),
              "[SUBSTITUTE]\r\nA=B\r\n[DELETE_UDF]\r\nABS=1\r\n");
}

TEST_F(ConfigFilesTest, AnEmptyListWrittenReadsBackEmpty) {
    WriteIni(Default("substitute.ini"), "[SUBSTITUTE]\nA=B\n[DELETE_UDF]\nABS=1\n");
    // The readers below neither throw a wrong-file error nor fall back to the default's A=B and
    // ABS=1. So the empty writes leave both sections present, and empty, in the user copy.
    Manager::WriteSubstituteList({});
    Manager::WriteDeleteUDFList({});
    Lines list{"old"};
    Manager::ReadSubstituteList(list);
    EXPECT_EQ(list, Lines{});
    list = {"old"};
    Manager::ReadDeleteUDFList(list);
    EXPECT_EQ(list, Lines{});

    Manager::WriteDeleteUDFList({"LPAD=1"});
    Manager::ReadDeleteUDFList(list);
    EXPECT_EQ(list, (Lines{"LPAD=1"}));
}

// ---- data.ini ----

TEST_F(ConfigFilesTest, CodePageListSplitsAtCommas) {
    // Items are split at each comma and trimmed. Only a trailing empty item is dropped, so "A, ,"
    // gives A and one empty item, ",UTF8" keeps its leading empty item, and a blank value gives
    // nothing.
    const std::pair<std::string, Lines> cases[] = {
        {"  WIN1251 , UTF8 ,", {"WIN1251", "UTF8"}},
        {"A,,B", {"A", "", "B"}},
        {"", {}},
        {"   ", {}},
        {"WIN1251", {"WIN1251"}},
        {",UTF8", {"", "UTF8"}},
        {"A, ,", {"A", ""}},
    };
    for (const auto& [value, items] : cases) {
        SCOPED_TRACE("\"" + value + "\"");
        WriteIni(Default("data.ini"), "[CONNECTION]\nCodePageList=" + value + "\n");
        // Unlike the other readers, this one appends, so "first" must stay at the front.
        Lines list{"first"};
        Manager::ReadCodePageList(list);
        Lines expected{"first"};
        expected.insert(expected.end(), items.begin(), items.end());
        EXPECT_EQ(list, expected);
    }
}

TEST_F(ConfigFilesTest, CodePageListIsRequired) {
    const std::string missing = GetLocalizedString(lsCharsetListNotFound) + "\r\n  " + Default("data.ini");
    Lines list;
    // The key counts only inside CONNECTION: the same key under another section is reported as
    // missing, and nothing is added to the list.
    for (const std::string text :
         {"[CONNECTION]\nDefaultPageSize=4096\n", "[OTHER]\nCodePageList=WIN1251\n"}) {
        WriteIni(Default("data.ini"), text);
        EXPECT_EQ(ReadErrorOf([&] { Manager::ReadCodePageList(list); }), missing) << text;
    }
    EXPECT_TRUE(list.empty());
}

// A value that is not a whole number ("abc", "12x"), an empty value and an absent key all fall
// back to 8192 for both numbers.
TEST_F(ConfigFilesTest, NumbersFallBackToTheirDefaults) {
    const std::pair<std::string, int> cases[] = {
        {"DefaultPageSize=4096\nDefaultNumBuffers=2048\n", 4096},
        {"DefaultPageSize=abc\nDefaultNumBuffers=12x\n", 8192},
        {"DefaultPageSize=\nDefaultNumBuffers=\n", 8192},
        {"Other=1\n", 8192},
    };
    for (const auto& [keys, pageSize] : cases) {
        SCOPED_TRACE(keys);
        WriteIni(Default("data.ini"), "[CONNECTION]\n" + keys);
        EXPECT_EQ(Manager::ReadDefaultPageSize(), pageSize);
        // Only the first case holds valid numbers, where the buffers are 2048; every other case
        // expects the 8192 default.
        EXPECT_EQ(Manager::ReadDefaultNumBuffers(), pageSize == 4096 ? 2048 : 8192);
    }
}

TEST_F(ConfigFilesTest, MissingFilesRaiseReadErrors) {
    // With none of the files present, each of these readers throws instead of falling back.
    Lines list;
    EXPECT_THROW(Manager::ReadDefaultPageSize(), EkxConfigFileReadError);
    EXPECT_THROW(Manager::ReadDefaultNumBuffers(), EkxConfigFileReadError);
    EXPECT_THROW(Manager::ReadCodePageList(list), EkxConfigFileReadError);
    EXPECT_THROW(Manager::ReadSubstituteList(list), EkxConfigFileReadError);
    EXPECT_THROW(Manager::ReadLanguageSection("English", list), EkxConfigFileReadError);
}

// ---- a Data directory that cannot be written ----

TEST_F(ConfigFilesTest, WithoutADataDirectoryWritesDoNothingAndDefaultsAreRead) {
    const std::string shipped = "[SUBSTITUTE]\nA=B\n[DELETE_UDF]\nABS=1\n";
    WriteIni(Default("substitute.ini"), shipped);
    // A file where Data belongs makes the write a silent no-op. The read then uses the default,
    // and the blocking file keeps its text.
    kxtest::WriteFile(program_.File("Data"), "in the way");
    Manager::WriteSubstituteList({"X=Y"});
    Lines list;
    Manager::ReadSubstituteList(list);
    EXPECT_EQ(list, (Lines{"A=B"}));
    EXPECT_EQ(kxtest::ReadFile(program_.File("Data")), "in the way");
}

TEST_F(ConfigFilesTest, AReadOnlyDataDirectoryFailsTheWriteAndLosesNothing) {
    // A tmpfs mounted at Data and then made read-only lets the user copy exist while any rewrite
    // of it fails.
    kxtest::TmpfsMount mount(program_.File("Data"), "1m");
    if (!mount.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const std::string userCopy = "[SUBSTITUTE]\r\nOLD=NEW\r\n[DELETE_UDF]\r\nMOD=1\r\n";
    kxtest::WriteFile(User("substitute.ini"), userCopy);
    ASSERT_TRUE(mount.MakeReadOnly());

    // Here the write throws, with the path and the system's reason. The earlier user copy is left
    // byte for byte as it was and still reads back.
    EXPECT_EQ(kxtest::MessageOfThrown<std::runtime_error>([] { Manager::WriteSubstituteList({"X=Y"}); }),
              "Cannot write \"" + User("substitute.ini") + "\": Read-only file system");
    EXPECT_EQ(kxtest::ReadFile(User("substitute.ini")), userCopy);
    Lines list;
    Manager::ReadSubstituteList(list);
    EXPECT_EQ(list, (Lines{"OLD=NEW"}));
}

// ---- the shipped defaults ----

class ShippedDefaultsTest : public ConfigFilesTest {
protected:
    // Copies the real substitute.ini and data.ini from the source tree into DefData, so the checks
    // below run the readers against the files that ship.
    void SetUp() override {
        for (const auto* name : {"substitute.ini", "data.ini"}) {
            std::filesystem::create_directories(program_.File("DefData"));
            std::filesystem::copy_file(kxtest::SourcePath(std::string("DefData/") + name), Default(name));
        }
    }
};

TEST_F(ShippedDefaultsTest, AreWindowsTextWithCrLf) {
    for (const auto* name : {"substitute.ini", "data.ini"}) {
        const std::string bytes = kxtest::ReadFile(Default(name));
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                // Every LF must follow a CR, and the file must not start with a UTF-8 byte-order
                // mark, the same format WriteIni produces.
                ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << name << " at " << i;
            }
        }
        EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << name;
    }
}

TEST_F(ShippedDefaultsTest, FunctionListsAreWellFormed) {
    Lines substitutes, deletions;
    Manager::ReadSubstituteList(substitutes);
    Manager::ReadDeleteUDFList(deletions);
    // Every substitution needs a non-blank name and a non-blank value around its first "=". Every
    // deletion is flagged "=1", and the four named functions must be among the deletions.
    EXPECT_GE(substitutes.size(), 4u);
    EXPECT_GE(deletions.size(), 4u);
    for (const auto& line : substitutes) {
        const auto equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        EXPECT_FALSE(kx::Trim(line.substr(0, equals)).empty()) << line;
        EXPECT_FALSE(kx::Trim(line.substr(equals + 1)).empty()) << line;
    }
    for (const auto& line : deletions) EXPECT_TRUE(line.ends_with("=1")) << line;
    for (const auto* name : {"ABS=1", "FLOOR=1", "LPAD=1", "MOD=1"}) {
        EXPECT_NE(std::find(deletions.begin(), deletions.end(), name), deletions.end()) << name;
    }
}

TEST_F(ShippedDefaultsTest, ConnectionDefaults) {
    Lines charsets;
    Manager::ReadCodePageList(charsets);
    // The shipped list must hold both named code pages and no empty item, and both numbers must be
    // 8192.
    for (const auto* name : {"WIN1251", "UTF8"}) {
        EXPECT_NE(std::find(charsets.begin(), charsets.end(), name), charsets.end()) << name;
    }
    for (const auto& name : charsets) EXPECT_FALSE(name.empty());
    EXPECT_EQ(Manager::ReadDefaultNumBuffers(), 8192);
    EXPECT_EQ(Manager::ReadDefaultPageSize(), 8192);
}

}  // namespace
