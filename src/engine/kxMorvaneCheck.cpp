// The check of the work copy: the sweep with the kit's gfix, or a repair through the service when the kit has
// none.
#include <cstdint>
#include <stdexcept>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "engine/detail/kxMorvaneImpl.h"
#include "engine/detail/kxResultTexts.h"
#include "engine/detail/kxServiceActions.h"
#include "engine/detail/kxTemporaryService.h"
#include "engine/detail/kxToolProcess.h"
#include "engine/detail/kxUnloadScope.h"
#include "firebird/kxFbService.h"
#include "platform/kxFileSystem.h"
#include "platform/kxSignals.h"

namespace {

constexpr std::uint32_t kRepairOptions = 0x04 | 0x20;  // mend the database, ignore checksums
constexpr std::uint32_t kSweepOptions = 0x02;

// gfix of the kit: the one in bin/ first on a first attempt (beside a running service), the root's first on
// the second.
std::string ChooseSweepTool(const std::string& kit, bool secondAttempt) {
    const std::string root = kit + "gfix";
    const std::string inBin = kit + "bin" + kx::fs::Separator() + "gfix";
    const std::string& preferred = secondAttempt ? root : inBin;
    return kx::fs::FileExists(preferred) ? preferred : (secondAttempt ? inBin : root);
}

}  // namespace

void TkxMorvane::RunCheckAction(const std::string& database, std::uint32_t options) {
    UnloadIBServer();
    LoadIBServer(ServerKind);
    const kx::UnloadScope unload(*this);
    try {
        kx::fb::ServiceRequest request(kx::fb::spb::kActionRepair);
        request.AddText(kx::fb::spb::kDatabaseName, database).AddInteger(kx::fb::spb::kOptions, options);
        Message(GetLocalizedString(lsDatabaseValidationProcess));
        kx::RunServiceAction(*this, impl_->Client(), request);
    } catch (const std::exception& e) {
        throw EkxInterruptConvertProcess(kx::ErrorText(lsDatabaseValidationProcessError, e.what()));
    }
}

bool TkxMorvane::SweepDatabase(const std::string& database, bool secondAttempt) {
    const kx::StopRequestSnapshot stopRequested;
    try {
        // Firebird 3.0 sweeps once, the second attempt's way: that is no second attempt to the user.
        const bool shownAsSecond = secondAttempt && ServerKind < skFirebird30;
        Message(GetLocalizedString(lsDatabaseValidationProcess) +
                (shownAsSecond ? kx::SecondAttemptSuffix() : ""));
        const std::string kit = TkxFileSystemHelper::GetServerDirectory(ServerKind);
        const std::string gfix = ChooseSweepTool(kit, secondAttempt);
        // Without gfix the caller repairs through the service instead.
        if (!kx::fs::FileExists(gfix)) return false;
        // An embedded kit puts in no server: its gfix would find nobody at "localhost:" and the sweep would
        // fail unseen, so it opens the file itself.
        const bool fileItself = secondAttempt || !kx::HasServiceInstaller(ServerKind);
        const kx::ToolCommand command{gfix, "-sweep", "-user", kx::kLoginUser,
                                      kx::ToolDatabaseReference(database, fileItself)};
        if (!RunProcess(command, kit, stopRequested, nullptr))
            throw std::runtime_error(kx::StoppedToolText(command));
        return true;
    } catch (const std::exception& e) {
        throw EkxInterruptConvertProcess(kx::ErrorText(lsDatabaseValidationProcessError, e.what()));
    }
}

void TkxMorvane::SweepOrRepair(const std::string& database, bool sweep) {
    UnloadIBServer();
    if (TkxFileSystemHelper::RunsAsServer(ServerKind)) {
        // The kit's tools would open the file beside its running server: the sweep goes through the server.
        if (sweep) RunCheckAction(database, kSweepOptions);
        return;
    }
    LoadIBClient(ServerKind);
    // The kit's service stays for the checks that follow.
    InstallTemporaryService(*this);
    if (!sweep) return;  // nothing to sweep, nor to mend in its place
    if (ServerKind == skFirebird30) {
        SweepDatabase(database, true);
    } else if (!SweepDatabase(database, false)) {
        RunCheckAction(database, kRepairOptions);
    }
}

void TkxMorvane::CheckDatabase(const std::string& database, kx::WorkCopyOrigin origin) {
    ResetCollationColumns.clear();
    // The collation reset that follows keeps what Firebird 3.0 has: its catalogue is read first.
    if (ServerKind < skFirebird30 && Firebird30Collations.empty())
        Firebird30Collations = ReadFirebird30Collations();
    const bool sweep = origin == kx::WorkCopyOrigin::CopyToSweep;
    if (origin == kx::WorkCopyOrigin::CopyAllCommitted)
        Message(kx::GetAddedText(kx::AddedText::SweepLeftOut));
    // Firebird 3.0 checks the data through its own engine, already loaded: with no sweep, its client and
    // service have nothing to do.
    if (sweep || ServerKind < skFirebird30) SweepOrRepair(database, sweep);
    // Firebird 3.0's restore refuses a NULL in a NOT NULL column: a copy it made holds none.
    if (origin != kx::WorkCopyOrigin::RestoredByThisRun || ServerKind < skFirebird30) CheckDatabaseData();
}
