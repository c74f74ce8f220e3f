// The program killed at each moment of the final swap: a complete database is under the source's name
// whenever it dies, and the next run names what the killed one left and converts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "support/kxMorvaneRun.h"
#include "support/kxRecordingConsole.h"
#include "support/kxStandInTools.h"
#include "support/kxTmpfsMount.h"

namespace {

constexpr int kKilled = 77;

struct KillCase {
    const char* name;
    kx::SwapPoint point;
    // The work copy lies on another file system than the source.
    bool copyElsewhere;
    // Whether the source's name holds the result when the program dies.
    bool resultInPlace;
    // What the next run finds, relative to the source's directory: the files at the usual work names, and
    // whether the usual kept name is a second name of the source.
    std::vector<std::string> found;
    bool secondName;
};

void PrintTo(const KillCase& kill, std::ostream* out) { *out << kill.name; }

class SwapKillTest : public testing::TestWithParam<KillCase> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        std::filesystem::copy(kxtest::SourcePath("DefData"), directory_.File("DefData"));
        kxtest::CreatePeopleDatabase(Kit(), source_, kxtest::SamplePeople());
        original_ = kxtest::ReadFile(source_);
        if (GetParam().copyElsewhere) {
            elsewhere_ = std::make_unique<kxtest::TmpfsMount>(work_.File("elsewhere"), "64m");
            if (!elsewhere_->Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        }
    }

    std::string Kit() const { return directory_.KitDirectory(skFirebird30); }

    // One whole conversion in this process; the hook sees each moment of the swap.
    void Convert(kxtest::RecordingConsole& console, const std::function<void(kx::SwapPoint)>& atSwapPoint,
                 bool copyElsewhere) {
        console.switches["DB"] = source_;
        console.switches["S"] = "";
        if (copyElsewhere) console.switches["COPY"] = work_.File("elsewhere/main.gdb");
        TkxMorvaneController controller(console);
        controller.OnSwapPoint = atSwapPoint;
        controller.ReadSettings();
        controller.PrepareConversion();
        controller.StartConversion();
        converted_ = controller.Succeeded;
    }

    void ExpectCompleteDatabase(const std::string& path) const {
        EXPECT_EQ(kxtest::TableRowCounts(Kit(), path)["PEOPLE"],
                  static_cast<std::int64_t>(kxtest::SamplePeople().size()))
            << path;
    }

    static bool HasLine(const kxtest::RecordingConsole& console, const std::string& line) {
        return std::find(console.lines.begin(), console.lines.end(), line) != console.lines.end();
    }

    kxtest::StopSignalsCounted stopSignals_;
    kxtest::KitProgramDirectory directory_;
    kxtest::ScopedEnvironmentVariable password_{"MORVANE_PASSWORD", kxtest::kTestPassword};
    kxtest::ScriptedAnswers answers_;
    kxtest::TempDir work_;
    std::unique_ptr<kxtest::TmpfsMount> elsewhere_;
    std::string source_ = work_.File("main.fdb");
    std::string original_;
    bool converted_ = false;
};

TEST_P(SwapKillTest, ACompleteDatabaseIsUnderTheSourcesNameAndTheNextRunSaysWhatItFound) {
    const KillCase& kill = GetParam();
    EXPECT_EXIT(
        {
            kxtest::RecordingConsole console;
            Convert(
                console,
                [&kill](kx::SwapPoint point) {
                    if (point == kill.point) std::_Exit(kKilled);
                },
                kill.copyElsewhere);
            std::_Exit(0);
        },
        testing::ExitedWithCode(kKilled), "");

    if (kill.resultInPlace) {
        EXPECT_EQ(kxtest::OdsVersion(Kit(), source_), "12.0");
        EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_ + ".bak")));
    } else {
        EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_)));
    }
    ExpectCompleteDatabase(source_);

    kxtest::RecordingConsole second;
    Convert(second, {}, false);
    EXPECT_TRUE(converted_);
    for (const std::string& found : kill.found) {
        const std::string line =
            kx::Format(kx::GetAddedText(kx::AddedText::FoundAndKept), {work_.File(found)});
        EXPECT_TRUE(HasLine(second, line)) << line;
        // What the file is, and that it may go.
        const bool copy = found.find("_CONVERT_COPY") != std::string::npos;
        EXPECT_TRUE(HasLine(
            second, kx::GetAddedText(copy ? kx::AddedText::FoundWorkCopy : kx::AddedText::FoundWorkBackup)));
    }
    EXPECT_EQ(
        HasLine(second, kx::Format(kx::GetAddedText(kx::AddedText::SourceSecondName), {source_ + ".bak"})),
        kill.secondName);
    ExpectCompleteDatabase(source_);
    ExpectCompleteDatabase(source_ + ".bak");
    // A kept name taken by the killed run makes the second run keep its source beside it.
    if (kill.resultInPlace || kill.secondName) ExpectCompleteDatabase(work_.File("main.fdb_1.bak"));
}

const KillCase kKills[] = {
    {"AsTheSwapStarts",
     kx::SwapPoint::Starting,
     false,
     false,
     {"main_CONVERT_COPY.gdb", "main_CONVERT_BACKUP.gbk"},
     false},
    {"WithTheResultCopiedBesideTheSource",
     kx::SwapPoint::ResultBesideSource,
     true,
     false,
     {"main_CONVERT_COPY.gdb", "main_CONVERT_BACKUP.gbk"},
     false},
    {"WithTheSourceUnderItsKeptNameToo",
     kx::SwapPoint::SourceLinked,
     false,
     false,
     {"main_CONVERT_COPY.gdb", "main_CONVERT_BACKUP.gbk"},
     true},
    {"WithTheResultInPlace", kx::SwapPoint::ResultInPlace, false, true, {"main_CONVERT_BACKUP.gbk"}, false},
};

INSTANTIATE_TEST_SUITE_P(EachMoment, SwapKillTest, testing::ValuesIn(kKills),
                         [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
