// The temporary service of a kit: its installer stops and removes the running service and puts in the kit's.
#include "engine/detail/kxTemporaryService.h"

#include <chrono>
#include <optional>

#include "engine/detail/kxToolProcess.h"
#include "platform/kxFileSystem.h"
#include "platform/kxProcess.h"
#include "platform/kxSignals.h"

namespace {

// 51 waits of 100 milliseconds: an installer that hangs does not hold the conversion up for longer.
constexpr std::chrono::milliseconds kInstallerWait{5100};

// "bin/instsvc" of the kit; empty for a kind without a kit.
std::string ServiceInstaller(TkxServerKind kind) {
    const std::string kit = TkxFileSystemHelper::GetServerDirectory(kind);
    return kit.empty() ? "" : kit + "bin" + kx::fs::Separator() + "instsvc";
}

}  // namespace

bool RunAndWait(const std::string& program, const std::string& parameter) {
    const kx::StopRequestSnapshot stopRequested;
    std::optional<kx::ChildProcess> child;
    try {
        child.emplace(kx::ToolCommand{program, parameter}, kx::EnvironmentVariables{}, nullptr);
    } catch (const kx::ProcessStartError&) {
        // The service stays as it was; the tools that needed it report their own errors.
        return false;
    }
    // A program still running after the wait is ended when `child` goes.
    child->Wait(kInstallerWait, stopRequested);
    return true;
}

bool InstallTemporaryService(const TkxMorvane& engine) {
    bool installed = false;
    try {
        const std::string installer = ServiceInstaller(engine.ServerKind);
        if (!kx::fs::FileExists(installer)) return false;
        installed = true;
        RunAndWait(installer, "stop");
        RunAndWait(installer, "remove");
        engine.Message("Тимчасове встановлення служби " + ServerName(engine.ServerKind));
        RunAndWait(installer, "install");
        RunAndWait(installer, "start");
    } catch (const std::exception&) {
        // A service that could not be put in shows in the tools' own errors.
    }
    return installed;
}

void RemoveService(const TkxMorvane& engine) {
    try {
        const std::string installer = ServiceInstaller(engine.ServerKind);
        if (!kx::fs::FileExists(installer)) return;
        engine.Message("Видалення служби Firebird");
        RunAndWait(installer, "stop");
        RunAndWait(installer, "remove");
    } catch (const std::exception&) {
        // The next install stops and removes whatever is left.
    }
}

namespace kx {

bool HasServiceInstaller(TkxServerKind kind) { return fs::FileExists(ServiceInstaller(kind)); }

}  // namespace kx
