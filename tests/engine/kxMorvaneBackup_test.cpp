// The tool backup with the real Firebird 3.0 gbak and gfix standing in for an old kit's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "firebird/kxDatabaseHeader.h"
#include "support/kxStandInTools.h"

namespace {

std::string Text(TkxLocalizedStringID id) { return GetLocalizedString(id); }

class ToolBackupTest : public testing::Test {
protected:
    void SetUp() override {
        t_.engine.UnloadIBServer();
        kxtest::CreatePeopleDatabase(t_.directory.KitDirectory(skFirebird30), database_,
                                     kxtest::SamplePeople());
        t_.engine.ServerKind = skFirebird15;
    }

    kxtest::EngineUnderTest t_;
    std::string kit_ = t_.directory.CopyFirebird30Kit(skFirebird15);
    std::string database_ = t_.directory.File("people.fdb");
    std::string backup_ = t_.directory.File("people.fbk");
    std::string errorText_;
};

TEST_F(ToolBackupTest, WithoutTheKitsServerOnlyTheSecondAttemptBacksUp) {
    // No server listens on "localhost": the first attempt's tools fail and say so.
    EXPECT_FALSE(t_.engine.BackupWithTool(database_, backup_, errorText_, false));
    EXPECT_TRUE(errorText_.starts_with(Text(lsDatabaseBackupProcessError) + "\r\n")) << errorText_;
    EXPECT_NE(errorText_.find("gbak"), std::string::npos) << errorText_;
    EXPECT_TRUE(t_.Logged(errorText_));
    EXPECT_TRUE(t_.Logged("Помилка. Можливо потрібно встановити Firebird 1.5"));

    t_.messages.clear();
    EXPECT_TRUE(t_.engine.BackupWithTool(database_, backup_, errorText_, true)) << errorText_;
    EXPECT_EQ(errorText_, "");
    EXPECT_TRUE(
        t_.Logged(Text(lsDatabaseBackupProcess) + ". " + kx::GetAddedText(kx::AddedText::SecondAttempt)));
    EXPECT_FALSE(t_.Logged("Помилка"));
    EXPECT_EQ(kx::ReadBackupFormat(backup_), 10);

    const std::string restored = t_.directory.File("restored.fdb");
    t_.engine.ServerKind = skFirebird30;
    t_.engine.Restore(backup_, restored);
    EXPECT_EQ(kxtest::ReadPeople(t_.engine, restored), kxtest::SamplePeople());
}

TEST_F(ToolBackupTest, ASweepWithTheRealGfixLeavesTheDataAlone) {
    EXPECT_TRUE(t_.engine.SweepDatabase(database_, true));
    EXPECT_EQ(kxtest::ReadPeople(t_.engine, database_), kxtest::SamplePeople());
}

}  // namespace
