// Running an action of a kit's service manager, and what its output and a restore's result tell.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxMorvane_unit.h"
#include "platform/kxSignals.h"

namespace kx::fb {
class Client;
class ServiceRequest;
}  // namespace kx::fb

namespace kx {

/// Whether a long action is to stop: the run's own check when the controller set one, else stop requests
/// since the action began.
class ActionStopCheck {
public:
    explicit ActionStopCheck(const TkxMorvane& engine) : engine_(engine) {}
    bool operator()() const { return engine_.OnStopCheck ? engine_.OnStopCheck() : sinceStart_(); }

private:
    const TkxMorvane& engine_;
    StopRequestSnapshot sinceStart_;
};

/// Attaches to the service manager of the loaded library, runs the action and returns its non-empty output
/// lines; where a long action is, is shown as the engine's messages meanwhile. Throws the library's error,
/// and EkxInterruptConvertProcess about a second after a stop request, the action ended.
std::vector<std::string> RunServiceAction(const TkxMorvane& engine, fb::Client& client,
                                          const fb::ServiceRequest& request);
/// Runs a restore attempt after a short pause; one that fails with "during flush (210)" is reported and run
/// once more. Errors carry lsDatabaseRestoreProcessError in front.
std::vector<std::string> RunRestoreAttempts(const TkxMorvane& engine,
                                            const std::function<std::vector<std::string>()>& attempt);
/// Service output is a warning: the user is asked whether to go on (not Yes: EkxInterruptConvertProcess);
/// after Yes the output is logged. Nothing happens without output.
void ConfirmServiceOutput(const TkxMorvane& engine, TkxLocalizedStringID headline,
                          const std::vector<std::string>& lines);

/// Raises lsDatabaseRestoreProcessError with the notices when the restored database is missing or still shut
/// down: Firebird 3.0 reports a truncated backup's restore as a success.
void CheckRestoreFinished(const std::string& database, const std::vector<std::string>& notices);
/// The character set Firebird 3.0's restore repairs metadata and text in from the start: a source older than
/// Firebird 2.1 (its kind, else the backup's format) stored them malformed. Empty when none.
std::string FixFssFromTheStart(const TkxMorvane& engine, const std::string& backup);

}  // namespace kx
