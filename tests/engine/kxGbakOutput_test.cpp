#include "engine/kxGbakOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GbakOutputTest, ProgressLinesAreToldFromNotices) {
    const struct {
        const char* line;
        bool progress;
    } cases[] = {
        {"gbak:restoring domain RDB$1", true},
        {"gbak:    restoring column NAME", true},
        {"gbak:         writing column NAME", true},
        {"gbak:   20000 records restored", true},
        {"gbak:0 records written", true},
        {"gbak:activating and creating deferred index PK_T", true},
        {"gbak:finishing, closing, and going home", true},
        {"gbak:closing file, committing, and finishing. 2048 bytes written", true},
        {"gbak:    table V is a view", true},
        {"gbak:Skipped trigger GD_AI on system table RDB$FIELDS ", false},
        {"gbak:Reducing the database page size from 16384 bytes to 8192 bytes", false},
        {"gbak: WARNING:function BLOB_STR2BLOB is not defined", false},
        {"gbak: ERROR:validation error for column \"T\".\"C\"", false},
        {"gbak:do not recognize column attribute 65 -- continuing", false},
        {"gbak:cannot commit index PK_T", false},
        {"restoring table T", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kx::IsGbakProgressLine(c.line), c.progress) << c.line;
}

TEST(GbakOutputTest, RecordsAreCountedPerTableWithTheLastRunningTotal) {
    const std::vector<std::string> lines = {
        "gbak:    writing data for table EMPTY",
        "gbak:0 records written",
        "gbak:    writing data for table BIG",
        "gbak:10000 records written",
        "gbak:20000 records written",
        "gbak:23019 records written",
        "gbak:Skipped trigger T on system table RDB$FIELDS",
        "",
        "gbak:restoring data for table Квартиры",
        "gbak:   7 records restored",
    };
    const kx::GbakOutput output = kx::ReadGbakOutput(lines);
    EXPECT_EQ(output.Records, (kx::RecordCounts{{"EMPTY", 0}, {"BIG", 23019}, {"Квартиры", 7}}));
    EXPECT_EQ(output.Notices, std::vector<std::string>{"gbak:Skipped trigger T on system table RDB$FIELDS"});
}

TEST(GbakOutputTest, ALineWithoutThePrefixContinuesTheMessageBefore) {
    // Names may hold line feeds: gbak writes them as they are.
    const std::vector<std::string> lines = {
        "stray start",
        "gbak:    writing data for table TWO",
        "LINES",
        "gbak:3 records written",
        "gbak:    writing table A",
        "B",
        "gbak: WARNING:function F",
        "G is not defined",
    };
    const kx::GbakOutput output = kx::ReadGbakOutput(lines);
    EXPECT_EQ(output.Records, (kx::RecordCounts{{"TWO\nLINES", 3}}));
    EXPECT_EQ(output.Notices,
              (std::vector<std::string>{"stray start", "gbak: WARNING:function F\nG is not defined"}));
}

TEST(GbakOutputTest, ProgressNamesTheTableWithItsRecordsSoFarElseTheLastStepAndCountsTheTables) {
    const struct {
        const char* line;
        const char* current;
        int tables;
    } steps[] = {
        {"gbak:readied database /w/a.fdb for backup", "readied database /w/a.fdb for backup", 0},
        {"gbak:    writing data for table BIG ", "writing data for table BIG", 1},
        {"gbak:10000 records written", "BIG: 10000 records written", 1},
        {"gbak: WARNING:function F is not defined", "BIG: 10000 records written", 1},
        {"gbak:restoring data for table Квартиры", "restoring data for table Квартиры", 2},
        {"gbak:   20000 records restored", "Квартиры: 20000 records restored", 2},
        {"gbak:    activating and creating deferred index PK_T",
         "activating and creating deferred index PK_T", 2},
    };
    kx::GbakProgress progress;
    EXPECT_EQ(progress.Current(), "");
    for (const auto& step : steps) {
        progress.Take(step.line);
        EXPECT_EQ(progress.Current(), step.current) << step.line;
        EXPECT_EQ(progress.TablesStarted(), step.tables) << step.line;
    }
}

TEST(GbakOutputTest, ARestoreDeclaresItsIndicesAndThenBuildsThemOneByOne) {
    const struct {
        const char* line;
        bool building;
        int declared;
        int started;
    } steps[] = {
        {"gbak:    restoring index RDB$PRIMARY1", false, 1, 0},
        {"gbak:restoring data for table T", false, 1, 0},
        {"gbak:    restoring index N_PRICE", false, 2, 0},
        {"gbak:creating indexes", true, 2, 0},
        {"gbak:    activating and creating deferred index RDB$PRIMARY1", true, 2, 1},
        {"gbak:    activating and creating deferred index N_PRICE", true, 2, 2},
        {"gbak:finishing, closing, and going home", true, 2, 2},
    };
    kx::GbakProgress progress;
    for (const auto& step : steps) {
        progress.Take(step.line);
        EXPECT_EQ(progress.CreatingIndices(), step.building) << step.line;
        EXPECT_EQ(progress.IndicesDeclared(), step.declared) << step.line;
        EXPECT_EQ(progress.IndicesStarted(), step.started) << step.line;
    }
}

}  // namespace
