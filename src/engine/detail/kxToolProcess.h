// Running a kit's command-line tools: the command, what the tool gets in its environment, and how it reaches
// the database.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxProcess.h"

namespace kx {

/// A tool's command: the tool's path, then its arguments.
using ToolCommand = std::vector<std::string>;

/// The lock directory of a kit's engine (FIREBIRD_LOCK); nullopt where the engine takes its own default.
std::optional<std::string> LockDirectoryFor(TkxServerKind kind);
/// What a kit's tool gets in its environment: the kit's configuration (FIREBIRD, FIREBIRD_MSG) and the login.
EnvironmentVariables ToolEnvironment(const std::string& kitDirectory);
/// gbak of the Firebird 3.0 kit: the kit root's, else the one in bin/.
std::string Firebird30Gbak();
/// The environment of a Firebird 3.0 tool beside an old kit loaded in the process: 3.0's lock directory.
EnvironmentVariables Firebird30ToolEnvironment();
/// The command as it is shown: the tool and its arguments, paths in double quotation marks.
std::string CommandText(const ToolCommand& command);
/// The text of an interruption of a tool by a stop request.
std::string StoppedToolText(const ToolCommand& command);
/// How a tool reaches the database: through the kit's running server on a first attempt, the file itself on
/// the second.
std::string ToolDatabaseReference(const std::string& database, bool secondAttempt);

}  // namespace kx

/// Runs a kit's tool from its command, never through a shell, with the kit's configuration (FIREBIRD) and the
/// login (ISC_USER, ISC_PASSWORD) in its environment. Its output goes into `output` as it comes: the first
/// piece as the first item, every later one appended to the last item. True when the tool ran to its end,
/// false when a stop request ended it. Throws "Неможливо запустити "tool" !" when it cannot be started.
bool RunProcess(const kx::ToolCommand& command, const std::string& kitDirectory,
                const std::function<bool()>& stopRequested, kx::StringList* output);
