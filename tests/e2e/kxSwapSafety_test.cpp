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
#include "platform/kxFileSystem.h"
#include "support/kxExfatMount.h"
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
    // The source lies on a file system without hard links, where it is kept as a copy.
    bool withoutLinks = false;
};

void PrintTo(const KillCase& kill, std::ostream* out) { *out << kill.name; }

class SwapKillTest : public testing::TestWithParam<KillCase> {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "fast");
        std::filesystem::copy(kxtest::SourcePath("DefData"), directory_.File("DefData"));
        if (GetParam().withoutLinks) {
            withoutLinks_ = std::make_unique<kxtest::ExfatMount>(work_.File("exfat"), 64);
            if (!withoutLinks_->Mounted())
                GTEST_SKIP() << "mounting an exFAT image needs root and exfat-fuse";
            source_ = work_.File("exfat/main.fdb");
        }
        kxtest::CreatePeopleDatabase(Kit(), source_, kxtest::SamplePeople());
        original_ = kxtest::ReadFile(source_);
        if (GetParam().copyElsewhere) {
            elsewhere_ = std::make_unique<kxtest::TmpfsMount>(work_.File("elsewhere"), "64m");
            if (!elsewhere_->Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
        }
    }

    std::string Kit() const { return directory_.KitDirectory(skFirebird30); }
    std::string BesideSource(const std::string& name) const { return kx::fs::ExtractFileDir(source_) + name; }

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
    std::unique_ptr<kxtest::ExfatMount> withoutLinks_;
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
    // Kept as a copy, the source is whole under its kept name before the result takes its place.
    const bool keptNameTaken = kill.resultInPlace || kill.secondName ||
                               (kill.withoutLinks && kill.point == kx::SwapPoint::SourceLinked);
    if (keptNameTaken && kill.withoutLinks) {
        EXPECT_TRUE(kxtest::SourceUntouched(original_, kxtest::ReadFile(source_ + ".bak")));
    }
    ExpectCompleteDatabase(source_);

    kxtest::RecordingConsole second;
    Convert(second, {}, false);
    EXPECT_TRUE(converted_);
    // The summary says which way the source is kept.
    EXPECT_EQ(
        HasLine(second, kx::Format(kx::GetAddedText(kx::AddedText::SourceKeptByCopy), {BesideSource("")})),
        kill.withoutLinks);
    for (const std::string& found : kill.found) {
        const std::string line =
            kx::Format(kx::GetAddedText(kx::AddedText::FoundAndKept), {BesideSource(found)});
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
    if (keptNameTaken) ExpectCompleteDatabase(BesideSource("main.fdb_1.bak"));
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
    {"WithTheSourceCopiedToItsKeptNameWhereNoLinkCanBeMade",
     kx::SwapPoint::SourceLinked,
     false,
     false,
     {"main_CONVERT_COPY.gdb", "main_CONVERT_BACKUP.gbk"},
     false,
     true},
    {"WithTheResultInPlaceWhereNoLinkCanBeMade",
     kx::SwapPoint::ResultInPlace,
     false,
     true,
     {"main_CONVERT_BACKUP.gbk"},
     false,
     true},
};

INSTANTIATE_TEST_SUITE_P(EachMoment, SwapKillTest, testing::ValuesIn(kKills),
                         [](const testing::TestParamInfo<KillCase>& info) { return info.param.name; });

}  // namespace
