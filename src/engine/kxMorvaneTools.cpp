// The kits' command-line tools: running one, the sweep, and the check of the work copy (sweep, or repair
// through the service when the kit has no gfix).
#include "engine/kxMorvaneTools.h"

#include <optional>
#include <stdexcept>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/kxMorvaneImpl.h"
#include "firebird/kxFbService.h"
#include "platform/kxFileSystem.h"
#include "platform/kxProcess.h"
#include "platform/kxSignals.h"

namespace {

constexpr std::uint32_t kRepairOptions = 0x04 | 0x20;  // mend the database, ignore checksums

// The tool's output is taken up to its first zero byte, as text.
void AppendOutput(TStringList& output, std::string_view piece) {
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

// gfix of the kit: the one in bin/ first on a first attempt (beside a running service), the root's first on
// the second.
std::string ChooseSweepTool(const std::string& kit, bool secondAttempt) {
    const std::string root = kit + "gfix";
    const std::string inBin = kit + "bin" + kx::fs::Separator() + "gfix";
    const std::string& preferred = secondAttempt ? root : inBin;
    return kx::fs::FileExists(preferred) ? preferred : (secondAttempt ? inBin : root);
}

}  // namespace

// The kit's configuration and the login reach the tool through its environment, never its command line.
kx::EnvironmentVariables ToolEnvironment(const std::string& kitDirectory) {
    kx::EnvironmentVariables environment{{"FIREBIRD", kitDirectory}};
    if (kx::fs::FileExists(kitDirectory + "firebird.msg"))
        environment.emplace_back("FIREBIRD_MSG", kitDirectory);
    environment.emplace_back("ISC_USER", kToolUser);
    environment.emplace_back("ISC_PASSWORD", TkxConfigFileManager::ReadPassword());
    return environment;
}

TkxUnloadScope::~TkxUnloadScope() {
    try {
        engine_.UnloadIBServer();
    } catch (const std::exception&) {
        // Unloading is best effort; the error that left the scope is the one to report.
    }
}

bool RunProcess(const TkxToolCommand& command, const std::string& kitDirectory,
                const std::function<bool()>& stopRequested, TStringList* output) {
    std::optional<kx::ChildProcess> child;
    try {
        child.emplace(command, ToolEnvironment(kitDirectory), [output](std::string_view piece) {
            if (output) AppendOutput(*output, piece);
        });
    } catch (const kx::ProcessStartError&) {
        throw std::runtime_error("Неможливо запустити \"" + command.front() + "\" !");
    }
    return child->Wait(std::nullopt, stopRequested);
}

std::string ErrorText(TkxLocalizedStringID headline, const std::string& detail) {
    return GetLocalizedString(headline) + "\r\n" + detail;
}

std::string StoppedOnRequest() { return GetAddedText(TkxAddedText::StoppedOnRequest); }

std::string CommandText(const TkxToolCommand& command) {
    std::string text;
    for (std::size_t i = 0; i < command.size(); ++i) {
        if (i > 0) text += ' ';
        text += i == 0 || IsPathLike(command[i]) ? "\"" + command[i] + "\"" : command[i];
    }
    return text;
}

std::string StoppedToolText(const TkxToolCommand& command) {
    return StoppedOnRequest() + ": " + CommandText(command);
}

std::string ToolDatabaseReference(const std::string& database, bool secondAttempt) {
    return secondAttempt ? database : "localhost:" + database;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    return text;
}

bool TkxMorvane::SweepDatabase(const std::string& database, bool secondAttempt) {
    const kx::StopRequestSnapshot stopRequested;
    try {
        Message(GetLocalizedString(lsDatabaseValidationProcess) +
                (secondAttempt ? kSecondAttemptSuffix : ""));
        const std::string kit = TkxFileSystemHelper::GetServerDirectory(ServerKind);
        const std::string gfix = ChooseSweepTool(kit, secondAttempt);
        // Without gfix the caller repairs through the service instead.
        if (!kx::fs::FileExists(gfix)) return false;
        // An embedded kit puts in no server: its gfix would find nobody at "localhost:" and the sweep would
        // fail unseen, so it opens the file itself.
        const bool fileItself = secondAttempt || !HasServiceInstaller(ServerKind);
        const TkxToolCommand command{gfix, "-sweep", "-user", kToolUser,
                                     ToolDatabaseReference(database, fileItself)};
        if (!RunProcess(command, kit, stopRequested, nullptr))
            throw std::runtime_error(StoppedToolText(command));
        return true;
    } catch (const std::exception& e) {
        throw EkxInterruptConvertProcess(ErrorText(lsDatabaseValidationProcessError, e.what()));
    }
}

void TkxMorvane::CheckDatabase(const std::string& database) {
    UnloadIBServer();
    LoadIBClient(ServerKind);
    // The kit's service stays for the checks that follow.
    InstallTemporaryService(*this);
    if (ServerKind == skFirebird30) {
        SweepDatabase(database, true);
    } else if (!SweepDatabase(database, false)) {
        UnloadIBServer();
        LoadIBServer(ServerKind);
        const TkxUnloadScope unload(*this);
        try {
            kx::fb::ServiceRequest request(kx::fb::spb::kActionRepair);
            request.AddText(kx::fb::spb::kDatabaseName, database)
                .AddInteger(kx::fb::spb::kOptions, kRepairOptions);
            Message(GetLocalizedString(lsDatabaseValidationProcess));
            RunServiceAction(*this, impl_->Client(), request);
        } catch (const std::exception& e) {
            throw EkxInterruptConvertProcess(ErrorText(lsDatabaseValidationProcessError, e.what()));
        }
    }
    CheckDatabaseData();
}
