// What the engine's backup, restore, sweep and repair share: running a kit's command-line tools, the kit's
// temporary service, running a service action, and the texts of their results.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxGbakOutput.h"
#include "engine/kxMorvane_unit.h"
#include "platform/kxProcess.h"
#include "platform/kxSignals.h"

namespace kx::fb {
class Client;
class ServiceRequest;
}  // namespace kx::fb

/// Appended to the step line of a second attempt.
inline constexpr char kSecondAttemptSuffix[] = ". Спроба № 2";
/// The user the tools and services log in as.
inline constexpr char kToolUser[] = "SYSDBA";

/// Whether a long action is to stop: the run's own check when the controller set one, else stop requests
/// since the action began.
class TkxActionStopCheck {
public:
    explicit TkxActionStopCheck(const TkxMorvane& engine) : engine_(engine) {}
    bool operator()() const { return engine_.OnStopCheck ? engine_.OnStopCheck() : sinceStart_(); }

private:
    const TkxMorvane& engine_;
    kx::StopRequestSnapshot sinceStart_;
};

/// Ends the engine's use of its client library when the scope ends, also when it is left by an error.
class TkxUnloadScope {
public:
    explicit TkxUnloadScope(TkxMorvane& engine) : engine_(engine) {}
    ~TkxUnloadScope();
    TkxUnloadScope(const TkxUnloadScope&) = delete;
    TkxUnloadScope& operator=(const TkxUnloadScope&) = delete;

private:
    TkxMorvane& engine_;
};

/// A tool's command: the tool's path, then its arguments.
using TkxToolCommand = std::vector<std::string>;

/// The lock directory of a kit's engine (FIREBIRD_LOCK); nullopt where the engine takes its own default.
std::optional<std::string> LockDirectoryFor(TkxServerKind kind);
/// What a kit's tool gets in its environment: the kit's configuration (FIREBIRD, FIREBIRD_MSG) and the login.
kx::EnvironmentVariables ToolEnvironment(const std::string& kitDirectory);

/// Runs a kit's tool from its command, never through a shell, with the kit's configuration (FIREBIRD) and the
/// login (ISC_USER, ISC_PASSWORD) in its environment. Its output goes into `output` as it comes: the first
/// piece as the first item, every later one appended to the last item. True when the tool ran to its end,
/// false when a stop request ended it. Throws "Неможливо запустити "tool" !" when it cannot be started.
bool RunProcess(const TkxToolCommand& command, const std::string& kitDirectory,
                const std::function<bool()>& stopRequested, TStringList* output);
/// The command as it is shown: the tool and its arguments, paths in double quotation marks.
std::string CommandText(const TkxToolCommand& command);
/// The text of an interruption of a tool by a stop request.
std::string StoppedToolText(const TkxToolCommand& command);
/// How a tool reaches the database: through the kit's running server on a first attempt, the file itself on
/// the second.
std::string ToolDatabaseReference(const std::string& database, bool secondAttempt);

/// Starts a program with one argument and waits for it about five seconds (or until a stop request); a
/// program still running then is ended. False when it cannot be started; its exit code is not examined.
bool RunAndWait(const std::string& program, const std::string& parameter);
/// Whether the kit of `kind` puts in a service of its own, a server its tools can reach at "localhost:".
bool HasServiceInstaller(TkxServerKind kind);
/// The service installer of the engine's ServerKind stops and removes the running service, then installs and
/// starts the kit's. True when the kit has an installer.
bool InstallTemporaryService(const TkxMorvane& engine);
/// The service installer of the engine's ServerKind stops and removes the service; nothing without one.
void RemoveService(const TkxMorvane& engine);

/// What a stopped action says, in the current language.
std::string StoppedOnRequest();

/// Attaches to the service manager of the loaded library, runs the action and returns its non-empty output
/// lines; where a long action is, is shown as the engine's messages meanwhile. Throws the library's error,
/// and EkxInterruptConvertProcess about a second after a stop request, the action ended.
std::vector<std::string> RunServiceAction(const TkxMorvane& engine, kx::fb::Client& client,
                                          const kx::fb::ServiceRequest& request);
/// Runs a restore attempt after a short pause; one that fails with "during flush (210)" is reported and run
/// once more. Errors carry lsDatabaseRestoreProcessError in front.
std::vector<std::string> RunRestoreAttempts(const TkxMorvane& engine,
                                            const std::function<std::vector<std::string>()>& attempt);
/// Service output is a warning: the user is asked whether to go on (not Yes: EkxInterruptConvertProcess);
/// after Yes the output is logged. Nothing happens without output.
void ConfirmServiceOutput(const TkxMorvane& engine, TkxLocalizedStringID headline,
                          const std::vector<std::string>& lines);

/// The lines joined with CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

/// The headline of a failed step, a line break and what went wrong.
std::string ErrorText(TkxLocalizedStringID headline, const std::string& detail);

/// Shows where a running backup or restore is, as the engine's messages, at most once a second and only when
/// it has moved on.
class ShownProgress {
public:
    explicit ShownProgress(const TkxMorvane& engine);
    void Take(const std::string& line) { gbak_.Take(line); }
    void ShowWhenDue();

private:
    using Clock = std::chrono::steady_clock;
    const TkxMorvane& engine_;
    TkxGbakProgress gbak_;
    std::string shown_;
    int tablesShown_ = 0;
    Clock::time_point due_;
};

/// Raises lsDatabaseRestoreProcessError with the notices when the restored database is missing or still shut
/// down: Firebird 3.0 reports a truncated backup's restore as a success.
void CheckRestoreFinished(const std::string& database, const std::vector<std::string>& notices);
/// The character set the restore by the engine's ServerKind repairs metadata and text in from the start: a
/// source older than Firebird 2.1 (its kind, else the backup's format) stored them malformed. Empty when
/// none.
std::string FixFssFromTheStart(const TkxMorvane& engine, const std::string& backup);
