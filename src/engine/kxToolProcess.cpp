// Running a kit's command-line tools, and the texts that name them.
#include "engine/detail/kxToolProcess.h"

#include <stdexcept>

#include "engine/detail/kxResultTexts.h"
#include "engine/kxMorvane_unit.h"
#include "platform/kxFileSystem.h"

namespace {

// The tool's output is taken up to its first zero byte, as text.
void AppendOutput(kx::StringList& output, std::string_view piece) {
    piece = piece.substr(0, piece.find('\0'));
    if (output.empty()) {
        output.emplace_back(piece);
    } else {
        output.back() += piece;
    }
}

bool IsPathLike(const std::string& argument) {
    return argument.find(kx::fs::Separator()) != std::string::npos || argument.find(' ') != std::string::npos;
}

}  // namespace

bool RunProcess(const kx::ToolCommand& command, const std::string& kitDirectory,
                const std::function<bool()>& stopRequested, kx::StringList* output) {
    std::optional<kx::ChildProcess> child;
    try {
        child.emplace(command, kx::ToolEnvironment(kitDirectory), [output](std::string_view piece) {
            if (output) AppendOutput(*output, piece);
        });
    } catch (const kx::ProcessStartError&) {
        throw std::runtime_error("Неможливо запустити \"" + command.front() + "\" !");
    }
    return child->Wait(std::nullopt, stopRequested);
}

namespace kx {

// The kit's configuration and the login reach the tool through its environment, never its command line.
EnvironmentVariables ToolEnvironment(const std::string& kitDirectory) {
    EnvironmentVariables environment{{"FIREBIRD", kitDirectory}};
    if (fs::FileExists(kitDirectory + "firebird.msg")) environment.emplace_back("FIREBIRD_MSG", kitDirectory);
    environment.emplace_back("ISC_USER", kLoginUser);
    environment.emplace_back("ISC_PASSWORD", TkxConfigFileManager::ReadPassword());
    return environment;
}

std::string Firebird30Gbak() {
    const std::string kit = TkxFileSystemHelper::GetServerDirectory(skFirebird30);
    const std::string root = kit + "gbak";
    return fs::FileExists(root) ? root : kit + "bin" + fs::Separator() + "gbak";
}

EnvironmentVariables Firebird30ToolEnvironment() {
    EnvironmentVariables environment = ToolEnvironment(TkxFileSystemHelper::GetServerDirectory(skFirebird30));
    // The old kit loaded for the backup has its own lock directory; the tool keeps 3.0's.
    environment.emplace_back("FIREBIRD_LOCK", LockDirectoryFor(skFirebird30));
    return environment;
}

std::string CommandText(const ToolCommand& command) {
    std::string text;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) text += ' ';
        text += i == 0 || IsPathLike(command[i]) ? "\"" + command[i] + "\"" : command[i];
    }
    return text;
}

std::string StoppedToolText(const ToolCommand& command) {
    return StoppedOnRequest() + ": " + CommandText(command);
}

std::string ToolDatabaseReference(const std::string& database, bool secondAttempt) {
    return secondAttempt ? database : "localhost:" + database;
}

}  // namespace kx
