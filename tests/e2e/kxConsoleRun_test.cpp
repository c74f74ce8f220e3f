// The console run of the real program: modes, switches, prompts, the start question and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/kxText.h"
#include "support/kxMorvaneRun.h"
#include "support/kxTestSupport.h"
#include "support/kxTmpfsMount.h"

namespace {

using kxtest::MorvaneRunOptions;
using kxtest::MorvaneRunResult;

constexpr const char* kPrompt = " MRV> ";

class ConsoleRunTest : public testing::Test {
protected:
    static void SetUpTestSuite() { program_ = std::make_unique<kxtest::MorvaneProgramDirectory>(); }
    static void TearDownTestSuite() { program_.reset(); }

    static MorvaneRunResult Run(std::vector<std::string> arguments, std::string input = "") {
        MorvaneRunOptions options;
        options.arguments = std::move(arguments);
        options.input = std::move(input);
        return program_->Run(options);
    }
    static std::string Text(TkxLocalizedStringID id) { return program_->Text(id); }
    static std::string PromptLine(TkxLocalizedStringID id, const std::string& suffix = "") {
        return kPrompt + Text(id) + suffix + " ";
    }
    // A backup source: never opened before the conversion starts, so any file name does.
    std::string BackupSource() const { return work_.File("base.gbk"); }

    static void ExpectEveryLinePrompted(const MorvaneRunResult& result) {
        for (const std::string& line : result.OutputLines()) EXPECT_TRUE(line.starts_with(kPrompt)) << line;
    }

    static std::unique_ptr<kxtest::MorvaneProgramDirectory> program_;
    kxtest::TempDir work_;
};

std::unique_ptr<kxtest::MorvaneProgramDirectory> ConsoleRunTest::program_;

TEST_F(ConsoleRunTest, WithoutArgumentsAndWithoutADisplayTheWizardSaysWhyItCannotStart) {
    MorvaneRunOptions options;
    options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    const MorvaneRunResult result = program_->Run(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors,
              "Morvane: no display to show the wizard on; convert in the console with /DB (see --help).\n");
}

TEST_F(ConsoleRunTest, HelpAndVersionAreOnlyTheirWordsAsFirstArgument) {
    const MorvaneRunResult version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "morvane 0.1.0\n");
    for (const char* word : {"--help", "-h", "-help", "/?", "/HELP", "/help"}) {
        SCOPED_TRACE(word);
        const MorvaneRunResult help = Run({word});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.output.starts_with("Usage: morvane")) << help.output;
        EXPECT_NE(help.output.find(".fbk"), std::string::npos);
        EXPECT_EQ(help.errors, "");
    }

    // Anything else is a console run: the path is asked for and q ends it.
    for (const char* argument : {"--Version", "help", "version"}) {
        SCOPED_TRACE(argument);
        const MorvaneRunResult result = Run({argument}, "q\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.OutputLines(), std::vector<std::string>{PromptLine(lsEnterDatabasePath)});
    }
}

TEST_F(ConsoleRunTest, PathPromptIsRepeatedOnBlankOrQuoteOnlyAnswers) {
    const MorvaneRunResult result = Run({"anything"}, "\n   \n\"\"\n\t\"\"\"\t\nquit\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.OutputLines(), std::vector<std::string>(5, PromptLine(lsEnterDatabasePath)));
    EXPECT_EQ(result.errors, "");
}

TEST_F(ConsoleRunTest, AnAnswerBeginningWithQEndsTheRunWithExitCodeOneAndNoKeyPrompt) {
    for (const char* answer : {"q", "Quit", "  \"Q:/base.fdb\"  ", "quick.gbk"}) {
        SCOPED_TRACE(answer);
        const MorvaneRunResult result = Run({"/S"}, std::string(answer) + "\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.OutputLines(), std::vector<std::string>{PromptLine(lsEnterDatabasePath)});
    }
}

TEST_F(ConsoleRunTest, TheEndOfTheInputAtThePathPromptEndsTheRunInsteadOfAskingForever) {
    const MorvaneRunResult result = Run({"/S"}, "");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.OutputLines(), std::vector<std::string>{PromptLine(lsEnterDatabasePath)});
}

TEST_F(ConsoleRunTest, CtrlCAtAPromptIsHeardWhileTheInputStaysOpen) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::size_t lines;  // the prompt Ctrl+C answered is the last but one line, or the last one
    } cases[] = {{{"/S"}, 1, 1}, {{"/DB", BackupSource()}, 0, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode);
        MorvaneRunOptions options;
        options.arguments = c.arguments;
        options.keepInputOpen = true;
        options.timeout = std::chrono::seconds(60);
        options.interruptWhen = [](const std::string& output) { return output.ends_with(" "); };
        const MorvaneRunResult result = program_->Run(options);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.OutputLines().size(), c.lines) << result.output;
        // The stop also answers the key prompt: nothing waits for Enter any more.
        if (c.exitCode == 0) {
            EXPECT_EQ(result.OutputLines().back(), PromptLine(lsPressAnyButton));
        }
    }
}

TEST_F(ConsoleRunTest, SwitchNamesIgnoreCaseAndTheFirstOccurrenceCounts) {
    const std::string source = BackupSource();
    const std::string sourceLine = kPrompt + kx::Format("  %0:s %1:s", {Text(lsOriginalBackup), source});
    const std::vector<std::vector<std::string>> cases = {
        {"/db", source}, {"/Db", source}, {"/DB", source}, {"/DB", source, "/db", work_.File("other.gbk")}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        const MorvaneRunResult result = Run(arguments, "n\n\n");
        EXPECT_EQ(result.exitCode, 0);
        const auto lines = result.OutputLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], kPrompt + Text(lsDatabasePreprocessInformation));
        EXPECT_EQ(lines[1], sourceLine);
        ExpectEveryLinePrompted(result);
    }
}

TEST_F(ConsoleRunTest, SwitchesWithAttachedValuesOrWithoutValueCountAsAbsent) {
    const std::vector<std::vector<std::string>> cases = {
        {"/DB=" + BackupSource()}, {"/DB"}, {BackupSource(), "/DB"}, {"DB", BackupSource()}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        const MorvaneRunResult result = Run(arguments, "q\n");
        EXPECT_EQ(result.exitCode, 1);
        std::vector<std::string> expected{PromptLine(lsEnterDatabasePath)};
        // What looks like a switch but names none is named before anything else happens.
        if (arguments.front().starts_with("/DB=")) {
            expected.insert(
                expected.begin(),
                kPrompt + kx::Format(program_->Text(kx::AddedText::UnknownSwitch), {arguments.front()}));
        }
        EXPECT_EQ(result.OutputLines(), expected);
    }
}

TEST_F(ConsoleRunTest, APageSizeFirebird30CannotTakeIsRefusedBeforeAnyWork) {
    for (const char* size : {"65536", "5000"}) {
        SCOPED_TRACE(size);
        const MorvaneRunResult result = Run({"/DB", BackupSource(), "/PAGE", size, "/S"}, "\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, kx::Format(program_->Text(kx::AddedText::PageSizeRefused),
                                            {std::int64_t{std::stoi(size)}}) +
                                     "\n");
    }
}

TEST_F(ConsoleRunTest, ADamagedHeaderIsRefusedBeforeAnyEngineOpensTheFile) {
    const std::string healthy = work_.File("healthy.fdb");
    kxtest::CreateDatabase(program_->KitDirectory(), healthy);
    const std::string bytes = kxtest::ReadFile(healthy);
    const std::string damaged = work_.File("damaged.fdb");
    constexpr std::size_t kWhole = std::string::npos;
    const struct {
        const char* description;
        std::size_t offset;  // of a number of four bytes set to `value`
        std::uint32_t value;
        std::size_t kept;  // bytes of the file kept
        const char* fault;
    } cases[] = {
        // The embedded 3.0 engine crashes on this one.
        {"RDB$PAGES far beyond the file", 20, 0xFFFFFFFF, kWhole,
         "the page of RDB$PAGES 4294967295 is beyond"},
        {"a file cut short", 20, 3, 2 * 8192, "the page of RDB$PAGES 3 is beyond the file's 2 pages"},
        {"the oldest transaction past the next", 28, 0x7FFFFFFF, kWhole,
         "the oldest interesting transaction 2147483647 is past the next one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        std::string file = bytes.substr(0, c.kept);
        for (std::size_t i = 0; i < 4; ++i)
            file[c.offset + i] = static_cast<char>((c.value >> (8 * i)) & 0xFF);
        kxtest::WriteFile(damaged, file);
        const MorvaneRunResult result = Run({"/DB", damaged, "/S"}, "\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "");
        const std::string start = kx::Format(program_->Text(kx::AddedText::DamagedHeader), {damaged, ""});
        EXPECT_TRUE(result.errors.starts_with(start.substr(0, start.find("()") + 1))) << result.errors;
        EXPECT_NE(result.errors.find(c.fault), std::string::npos) << result.errors;
        EXPECT_EQ(kxtest::ReadFile(damaged), file);
    }
}

// Linux allows any bytes in a name, and archives from old Windows systems hold Latin-1 ones; Firebird cannot
// open such a file, so the run says why before any work.
TEST_F(ConsoleRunTest, ANameThatIsNotUtf8IsRefusedBeforeAnyWork) {
    const std::string latin1 = work_.File("caf\xE9.fdb");
    kxtest::CreateDatabase(program_->KitDirectory(), work_.File("cafe.fdb"));
    std::filesystem::rename(work_.File("cafe.fdb"), latin1);
    const std::string bytes = kxtest::ReadFile(latin1);
    const std::string valid = work_.File("valid.fdb");
    kxtest::CreateDatabase(program_->KitDirectory(), valid);
    const struct {
        std::vector<std::string> arguments;
        std::string refused;
    } cases[] = {{{"/DB", latin1, "/S"}, latin1},
                 {{"/DB", valid, "/COPY", work_.File("copie\xE9.gdb"), "/S"}, work_.File("copie\xE9.gdb")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        const MorvaneRunResult result = Run(c.arguments, "\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, kx::Format(program_->Text(kx::AddedText::NameNotUtf8), {c.refused}) + "\n");
    }
    EXPECT_EQ(kxtest::ReadFile(latin1), bytes);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work_.Path()), {}), 2);
}

TEST_F(ConsoleRunTest, EndlessBlankAnswersFromAPipeEndTheRun) {
    std::string blanks;
    for (int line = 0; line < 1000; ++line) blanks += "\n";
    const MorvaneRunResult result = Run({"/S"}, blanks);
    EXPECT_EQ(result.exitCode, 1);
    const auto lines = result.OutputLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), PromptLine(lsEnterDatabasePath)), 5);
}

TEST_F(ConsoleRunTest, ThePathAnswerIsTrimmedAndFreedOfQuotes) {
    const MorvaneRunResult result = Run({"/S", "/PAGE", "4096"}, "  \"" + BackupSource() + "\"  \n");
    const auto lines = result.OutputLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], PromptLine(lsEnterDatabasePath));
    EXPECT_EQ(lines[2], kPrompt + kx::Format("  %0:s %1:s", {Text(lsOriginalBackup), BackupSource()}));
}

TEST_F(ConsoleRunTest, ANonNumericPageSizeEndsTheRunWithTheErrorOnStandardError) {
    for (const char* option : {"/PAGE", "/BUFF"}) {
        SCOPED_TRACE(option);
        const MorvaneRunResult result = Run({"/DB", BackupSource(), option, "abc"}, "y\n\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "'abc' is not a valid integer value\n");
    }
}

TEST_F(ConsoleRunTest, AWorkFileNameThatCannotBeUsedEndsTheRunBeforeAnythingIsTouched) {
    kxtest::WriteFile(BackupSource(), "backup bytes");
    kxtest::WriteFile(work_.File("mine.txt"), "mine");
    std::filesystem::create_hard_link(BackupSource(), work_.File("hard.gbk"));
    std::filesystem::create_symlink(BackupSource(), work_.File("soft.gdb"));
    std::filesystem::create_symlink(work_.File("nowhere"), work_.File("dangling.gbk"));
    // Firebird keeps a database's path in columns of 255 bytes.
    const std::string longCopy = work_.File(std::string(120, 'd') + "/" + std::string(130, 'd') + "/c.gdb");
    const auto inTheWay = [this](const std::string& file) {
        return kx::Format(program_->Text(kx::AddedText::FileInTheWay), {file}) + "\n";
    };
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"/DB", BackupSource(), "/COPY", BackupSource()}, inTheWay(BackupSource())},
        {{"/DB", BackupSource(), "/BACKUP", work_.File("hard.gbk")}, inTheWay(work_.File("hard.gbk"))},
        {{"/DB", BackupSource(), "/COPY", work_.File("soft.gdb")}, inTheWay(work_.File("soft.gdb"))},
        {{"/DB", BackupSource(), "/BACKUP", work_.File("mine.txt")}, inTheWay(work_.File("mine.txt"))},
        {{"/DB", BackupSource(), "/BACKUP", work_.File("dangling.gbk")},
         inTheWay(work_.File("dangling.gbk"))},
        {{"/DB", BackupSource(), "/COPY", work_.File("w.gdb"), "/BACKUP", work_.File("w.gdb")},
         "The work copy and the work backup must differ: " + work_.File("w.gdb") + "\n"},
        {{"/DB", BackupSource(), "/COPY", longCopy},
         kx::Format(program_->Text(kx::AddedText::PathTooLong), {longCopy, std::int64_t{255}}) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const MorvaneRunResult result = Run(c.arguments, "y\n\n");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, c.error);
        EXPECT_EQ(kxtest::ReadFile(BackupSource()), "backup bytes");
        EXPECT_EQ(kxtest::ReadFile(work_.File("mine.txt")), "mine");
        EXPECT_TRUE(std::filesystem::is_symlink(work_.File("dangling.gbk")));
        EXPECT_FALSE(std::filesystem::exists(work_.File("nowhere")));
    }
}

TEST_F(ConsoleRunTest, OnlyYStartsTheConversionWithoutS) {
    const struct {
        const char* answer;
        bool starts;
    } cases[] = {{"y", true}, {"  Y  ", true}, {"yes", false}, {"", false}, {"n", false}};
    const std::string question = PromptLine(lsStartConvertQuestion, " (Y/N)?");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const MorvaneRunResult result = Run({"/DB", BackupSource()}, std::string(c.answer) + "\n\n");
        // The source is no backup at all: a started conversion fails, a declined one ends well.
        EXPECT_EQ(result.exitCode, c.starts ? 2 : 0);
        const auto lines = result.OutputLines();
        ASSERT_GE(lines.size(), 8u);
        EXPECT_EQ(lines[6], question);
        if (c.starts) {
            EXPECT_NE(lines[7].find(Text(lsRestoreWithServer)), std::string::npos) << lines[7];
        } else {
            EXPECT_EQ(lines[7], PromptLine(lsPressAnyButton));
            EXPECT_EQ(lines.size(), 8u);
        }
        EXPECT_EQ(lines.back(), PromptLine(lsPressAnyButton));
        ExpectEveryLinePrompted(result);
    }
}

TEST_F(ConsoleRunTest, WithSTheConversionStartsWithoutTheQuestion) {
    const MorvaneRunResult result = Run({"/DB", BackupSource(), "/s"}, "\n");
    EXPECT_EQ(result.exitCode, 2);
    const auto lines = result.OutputLines();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_NE(lines[6].find(Text(lsRestoreWithServer)), std::string::npos) << lines[6];
    EXPECT_EQ(result.output.find(Text(lsStartConvertQuestion)), std::string::npos);
}

TEST_F(ConsoleRunTest, OutputAndInputAreInTheTerminalsCharacterSet) {
    // A Windows-1251 terminal, made for this test; without the locale sources the test has nothing to run on.
    kxtest::TempDir locales;
    if (kxtest::RunCommand(
            {"/usr/bin/localedef", "-i", "uk_UA", "-f", "CP1251", locales.File("uk_UA.CP1251")})
            .exitCode != 0) {
        GTEST_SKIP() << "localedef cannot make uk_UA.CP1251";
    }
    const std::string source = work_.File("Основна база.gbk");
    MorvaneRunOptions options;
    options.arguments = {"/S"};
    options.input = kx::Utf8ToCp1251(source) + "\n\n";
    options.environment = {{"LOCPATH", locales.Path()}, {"LC_ALL", "uk_UA.CP1251"}};
    const MorvaneRunResult result = program_->Run(options);
    const auto lines = result.OutputLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kx::Utf8ToCp1251(PromptLine(lsEnterDatabasePath)));
    EXPECT_EQ(lines[2],
              kx::Utf8ToCp1251(kPrompt + kx::Format("  %0:s %1:s", {Text(lsOriginalBackup), source})));
}

TEST_F(ConsoleRunTest, AProgramDirectoryWithoutWriteAccessEndsTheRunWithExitCodeOne) {
    kxtest::TempDir root;
    kxtest::TmpfsMount mount(root.File("program"), "96m");
    if (!mount.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    const std::string program = root.File("program/");
    for (const char* part : {"morvane", "DefData", "FB"}) {
        std::filesystem::copy(
            program_->Path() + part, program + part,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
    }
    ASSERT_TRUE(mount.MakeReadOnly());
    MorvaneRunOptions options;
    options.arguments = {"/DB", BackupSource(), "/S"};
    options.input = "\n";
    const MorvaneRunResult result = kxtest::RunProgram(program + "morvane", options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.OutputLines(), std::vector<std::string>{kPrompt + Text(lsDirectoryNotWritable)});
}

TEST_F(ConsoleRunTest, AMissingKitIsNamedWithWhereItBelongsAndHowToMakeIt) {
    kxtest::TempDir program;
    std::filesystem::copy(program_->Path() + "morvane", program.File("morvane"));
    std::filesystem::copy(program_->Path() + "DefData", program.File("DefData"),
                          std::filesystem::copy_options::recursive);
    MorvaneRunOptions options;
    options.arguments = {"/DB", BackupSource(), "/S"};
    options.input = "\n";
    const MorvaneRunResult result = kxtest::RunProgram(program.File("morvane"), options);
    EXPECT_EQ(result.exitCode, 1);
    const std::string missing =
        kx::Format(program_->Text(kx::AddedText::KitMissing), {"Firebird 3.0", program.File("FB/fb30/")});
    EXPECT_EQ(result.OutputLines(), std::vector<std::string>{kPrompt + missing});
    EXPECT_NE(missing.find("scripts/make-kit.sh"), std::string::npos);
}

}  // namespace
