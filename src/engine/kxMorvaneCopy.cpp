// Copying the source database to the work copy, with progress.
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/kxMorvane_unit.h"
#include "platform/kxFileSystem.h"

void TkxMorvane::CopyDatabaseFile(const std::string& source, const std::string& destination) {
    Message(
        kx::Format("%s (%s >> %s)", {GetLocalizedString(lsDatabaseFileCopyingProcess), source, destination}));
    kx::fs::CopyFile(source, destination, [this](std::int64_t done, std::int64_t total) {
        if (OnProgress) OnProgress(done, total);
    });
}
