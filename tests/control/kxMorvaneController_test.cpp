// The controller in this process with a console that records what it is asked: the settings a console run
// reads, and the marks of a conversion.
#include "control/kxMorvaneController_unit.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "platform/kxFileSystem.h"
#include "support/kxFirebirdKit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxRecordingConsole.h"
#include "support/kxTestSupport.h"

namespace {

using kxtest::RecordingConsole;

// The program directory is the one of this process's Firebird kit.
class ControllerTest : public testing::Test {
protected:
    void SetUp() override {
        const std::string kit = kxtest::FirebirdKitDirectory();
        TkxFileSystemHelper::SetProgramDirectory(kx::fs::ExpandFileName(kit + "../.."));
    }
    void TearDown() override { TkxFileSystemHelper::SetProgramDirectory(""); }

    std::string MakeDatabase(const std::string& name) {
        const std::string path = work_.File(name);
        kxtest::CreateDatabase(kxtest::FirebirdKitDirectory(), path);
        return path;
    }

    RecordingConsole console_;
    kxtest::TempDir work_;
};

TEST_F(ControllerTest, ABackupSourceGetsTheConsoleDefaultsUnlessSwitchesSayOtherwise) {
    const struct {
        const char* page;
        const char* buffers;
        const char* charset;
        TkxConnectionInformation expected;
    } cases[] = {
        {"", "", "", {8192, 8192, "WIN1251"}},
        {"1024", "100", "UTF8", {4096, 100, "UTF8"}},
        {"2048", "-1", " koi8r ", {4096, -1, " koi8r "}},
        {"16384", "75000", "NONE", {16384, 75000, "NONE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        console_.switches = {
            {"DB", work_.File("base.gbk")}, {"PAGE", c.page}, {"BUFF", c.buffers}, {"CHARSET", c.charset}};
        TkxMorvaneController controller(console_);
        controller.ReadSettings();
        const TkxConnectionInformation& settings = controller.Engine().ConnectionInformation;
        EXPECT_EQ(settings.PageSize, c.expected.PageSize);
        EXPECT_EQ(settings.NumBuffers, c.expected.NumBuffers);
        EXPECT_EQ(settings.CharacterSet, c.expected.CharacterSet);
    }
}

TEST_F(ControllerTest, TheNamesOfABackupSourceAreAbsoluteAndTheResultIsTheWorkCopy) {
    const std::string directory = work_.File("sub/");
    std::filesystem::create_directories(directory);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    console_.switches = {{"DB", "base.gbk"}, {"BACKUP", "../b.gbk"}};
    TkxMorvaneController controller(console_);
    controller.ReadSettings();
    std::filesystem::current_path(previous);

    const TkxMorvane& engine = controller.Engine();
    EXPECT_EQ(engine.DatabaseName(), directory + "base.gbk");
    EXPECT_EQ(engine.OriginalName, directory + "base.gbk");
    EXPECT_EQ(engine.BakName, engine.OriginalName);
    EXPECT_EQ(engine.CopyName, directory + "base_CONVERT_COPY.gdb");
    EXPECT_EQ(engine.ResultName, engine.CopyName);
    EXPECT_EQ(engine.BackupName, work_.File("b.gbk"));
}

TEST_F(ControllerTest, ADatabaseSourceGivesItsOwnSettingsAsDefaults) {
    const std::string source = MakeDatabase("main.fdb");
    const struct {
        const char* page;
        const char* charset;
        std::int32_t expectedPage;
        const char* expectedCharset;
    } cases[] = {{"", "", 8192, "WIN1251"}, {"2048", "UTF8", 4096, "UTF8"}, {"16384", "", 16384, "WIN1251"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        console_.switches = {{"DB", source}, {"PAGE", c.page}, {"CHARSET", c.charset}, {"COPY", "copy.fdb"}};
        TkxMorvaneController controller(console_);
        controller.ReadSettings();
        const TkxMorvane& engine = controller.Engine();
        EXPECT_EQ(engine.ConnectionInformation.PageSize, c.expectedPage);
        EXPECT_GT(engine.ConnectionInformation.NumBuffers, 0);
        EXPECT_EQ(engine.ConnectionInformation.CharacterSet, c.expectedCharset);
        EXPECT_EQ(engine.BakName, source + ".bak");
        EXPECT_EQ(engine.ResultName, source);
        EXPECT_EQ(engine.CopyName, kx::fs::CurrentDirectory() + "copy.fdb");
        EXPECT_EQ(engine.BackupName, work_.File("main_CONVERT_BACKUP.gbk"));
        EXPECT_FALSE(engine.IsConnected());
    }
}

TEST_F(ControllerTest, ASourceThatIsNoDatabaseFailsTheSettingsWithItsMessage) {
    const std::string source = work_.File("text.fdb");
    kxtest::WriteFile(source, std::string(100000, 'x'));
    console_.switches = {{"DB", source}};
    TkxMorvaneController controller(console_);
    EXPECT_EQ(kxtest::MessageOfThrown([&] { controller.ReadSettings(); }),
              GetLocalizedString(lsUnknownDatabaseType));
    EXPECT_EQ(kxtest::ReadFile(source), std::string(100000, 'x'));
}

TEST_F(ControllerTest, TheSourceIsAskedForUntilAnAnswerIsGiven) {
    console_.answers = {"", "  \"\"  ", " \"" + work_.File("asked.gbk") + "\" "};
    TkxMorvaneController controller(console_);
    controller.ReadSettings();
    EXPECT_EQ(controller.Engine().DatabaseName(), work_.File("asked.gbk"));
    EXPECT_EQ(console_.lines, std::vector<std::string>(3, GetLocalizedString(lsEnterDatabasePath)));
}

TEST_F(ControllerTest, QuittingOrTheEndOfTheInputAtThePathPromptEndsTheRunWithExitCodeOne) {
    for (const std::deque<std::string>& answers : {std::deque<std::string>{"q"}, std::deque<std::string>{}}) {
        console_.answers = answers;
        TkxMorvaneController controller(console_);
        try {
            controller.ReadSettings();
            FAIL() << "no end";
        } catch (const kx::EndProgram& end) {
            EXPECT_EQ(end.ExitCode(), 1);
        }
    }
}

TEST_F(ControllerTest, ASecondStartBeforeResetStartsNothing) {
    console_.switches = {{"DB", work_.File("missing.gbk")}, {"S", ""}};
    TkxMorvaneController controller(console_);
    controller.ReadSettings();
    controller.StartConversion();
    EXPECT_TRUE(controller.Started);
    EXPECT_FALSE(controller.Running);
    EXPECT_FALSE(controller.Succeeded);
    const std::size_t linesAfterFirst = console_.lines.size();
    // The interruption report names the source; the verdict follows it.
    ASSERT_GE(linesAfterFirst, 2u);
    EXPECT_EQ(console_.lines[linesAfterFirst - 2], "  " + work_.File("missing.gbk"));
    EXPECT_TRUE(console_.lines.back().starts_with(work_.File("missing.gbk") + ": ")) << console_.lines.back();
    controller.StartConversion();
    EXPECT_EQ(console_.lines.size(), linesAfterFirst);
    controller.ResetState();
    EXPECT_FALSE(controller.Started);
    controller.StartConversion();
    EXPECT_GT(console_.lines.size(), linesAfterFirst);
}

TEST(FormatMegabytes, WholeMegabytesWithTheRemainderDroppedAndLessThanOneAsSuch) {
    const std::pair<std::int64_t, const char*> cases[] = {{-1, "<1"},
                                                          {0, "<1"},
                                                          {1048575, "<1"},
                                                          {1048576, "1"},
                                                          {6 * 1048576 - 1, "5"},
                                                          {6291456, "6"},
                                                          {int64_t{5000} * 1048576, "5000"}};
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(FormatMegabytes(bytes), text);
    }
}

}  // namespace
