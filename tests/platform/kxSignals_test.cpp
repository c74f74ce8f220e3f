/*
 * Checks that the stop-request handlers count SIGINT, SIGTERM, SIGHUP and SIGQUIT instead of
 * letting them end the process, and that SavedStopSignalHandlers puts back the handlers that were
 * in force when it was made, and does so only once.
 */
#include "platform/kxSignals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

using kx::SavedStopSignalHandlers;
using kx::StopRequestCount;

// Set only by ForeignHandler, so a test can tell whether a replaced handler still ran.
bool foreignHandlerRan = false;
void ForeignHandler(int) { foreignHandlerRan = true; }

TEST(StopSignals, InterruptTerminationHangUpAndQuitAreCountedInsteadOfEndingTheProgram) {
    SavedStopSignalHandlers testRunnersHandlers;
    kx::InstallStopRequestHandlers();
    const auto before = StopRequestCount();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::raise(signal);
    EXPECT_EQ(StopRequestCount(), before + 4);
}

TEST(StopSignals, SavedHandlersComeBackAfterALibraryReplacedThem) {
    SavedStopSignalHandlers testRunnersHandlers;
    kx::InstallStopRequestHandlers();
    {
        SavedStopSignalHandlers aroundLibrary;
        ::signal(SIGINT, ForeignHandler);
        ::signal(SIGTERM, ForeignHandler);
        aroundLibrary.Restore();
        ::signal(SIGINT, ForeignHandler);  // a second Restore, by the destructor, must not undo this
    }
    const auto before = StopRequestCount();
    ::raise(SIGTERM);
    EXPECT_EQ(StopRequestCount(), before + 1);
    EXPECT_FALSE(foreignHandlerRan);
    ::raise(SIGINT);
    // SIGINT was replaced again after Restore, so reaching ForeignHandler shows that the
    // destructor did not restore a second time.
    EXPECT_TRUE(foreignHandlerRan);
}

}  // namespace
