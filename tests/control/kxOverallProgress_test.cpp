#include "control/detail/kxOverallProgress.h"

#include <gtest/gtest.h>

namespace {

TEST(OverallProgressTest, EachStepStartsWhereTheStepsBeforeItEndAndTheRoadEndsAtTheWhole) {
    const struct {
        const char* step;
        bool backupSource;
        int done;
        int own;
    } cases[] = {
        {"copy", false, 0, 80},
        {"backup streamed into the restore", false, 160, 780},
        // The file road's backup and restore fill the streamed backup's part, one after the other.
        {"backup", false, 160, 330},
        {"restore", false, 490, 450},
        {"swap", false, 995, 5},
        {"restore of the backup", true, 0, 490},
        {"inventory", true, 490, 10},
        {"work table", true, 540, 5},
        {"swap", true, 995, 5},
        // A step the road does not know moves nothing.
        {"copy", true, 0, 0},
    };
    for (const auto& c : cases) {
        const kx::StepShare share = kx::ShareOfStep(c.step, c.backupSource);
        EXPECT_EQ(share.Done, c.done) << c.step;
        EXPECT_EQ(share.Own, c.own) << c.step;
    }
}

}  // namespace
