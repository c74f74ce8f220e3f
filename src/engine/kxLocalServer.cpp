// A kit's own server on 127.0.0.1: started with a private root, watched until its port accepts, stopped with
// the work that needed it.
#include "engine/detail/kxLocalServer.h"

#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxFileSystem.h"
#include "platform/kxNetwork.h"
#include "platform/kxProcess.h"

namespace kx {

namespace {

// An emulated 32-bit server takes many times its native 0.3 s to start.
constexpr std::chrono::seconds kStartWait{60};
constexpr std::chrono::milliseconds kStartPoll{50};
// A server that has no more work ends in about two seconds, more under emulation.
constexpr std::chrono::seconds kStopGrace{10};
// Another program may take the free port before the server binds it.
constexpr int kPortAttempts = 3;
constexpr std::size_t kKeptOutput = 4000;
constexpr char kElfMagic[] =
    "\x7f"
    "ELF";
constexpr std::size_t kElfClassOffset = 4;
constexpr char kOwnElfClass = sizeof(void*) == 8 ? 2 : 1;

std::string ServerProgram(const std::string& kitDirectory) {
    return kitDirectory + "bin" + fs::Separator() + "fb_smp_server";
}

EnvironmentVariables ServerEnvironment(const std::string& root) {
    return {{"FIREBIRD", root},
            {"FIREBIRD_MSG", root},
            {"FIREBIRD_LOCK", root + "lock"},
            {"ISC_USER", std::nullopt},
            {"ISC_PASSWORD", std::nullopt}};
}

std::string CannotRunText(const std::string& kitDirectory, const std::string& reason) {
    return Format(GetAddedText(AddedText::KitCannotRun), {kitDirectory, Trim(reason)});
}

// Runs the server with its version switch, once per kit and process: a machine that cannot run the kit's
// programs says so before any work is done.
void RequireRunnable(const std::string& kitDirectory, const std::string& root) {
    static std::mutex mutex;
    static std::set<std::string> runnable;
    const std::lock_guard lock(mutex);
    if (runnable.count(kitDirectory)) return;
    std::string output;
    try {
        ChildProcess probe({ServerProgram(kitDirectory), "-z"}, ServerEnvironment(root),
                           [&output](std::string_view piece) { output += piece; });
        if (!probe.Wait(kStartWait)) throw std::runtime_error(CannotRunText(kitDirectory, "no answer"));
        if (probe.ExitCode().value_or(-1) != 0) throw std::runtime_error(CannotRunText(kitDirectory, output));
    } catch (const ProcessStartError& e) {
        throw std::runtime_error(CannotRunText(kitDirectory, e.what()));
    }
    runnable.insert(kitDirectory);
}

void LinkFromKit(const std::string& kitDirectory, const std::string& root, const std::string& name) {
    if (fs::FileExists(kitDirectory + name) || fs::DirectoryExists(kitDirectory + name)) {
        fs::CreateSymbolicLink(kitDirectory + name, root + name);
    }
}

}  // namespace

bool IsServerKit(const std::string& kitDirectory) {
    const std::string library = TkxFileSystemHelper::GetClientLibraryName(kitDirectory);
    if (library.empty()) return false;
    std::string start;
    try {
        start = fs::ReadFile(kitDirectory + library, kElfClassOffset + 1);
    } catch (const std::exception&) {
        return false;
    }
    return start.size() > kElfClassOffset && start.starts_with(kElfMagic) &&
           start[kElfClassOffset] != kOwnElfClass;
}

LocalServer::LocalServer(const std::string& kitDirectory) {
    root_ = fs::CreateTemporaryDirectory("morvane-server-");
    try {
        PrepareRoot(kitDirectory);
        RequireRunnable(kitDirectory, root_);
        for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
            if (StartOn(kitDirectory, net::FreeLoopbackPort())) return;
        }
        std::string log;
        try {
            log = fs::ReadFile(root_ + "firebird.log");
        } catch (const std::exception&) {
            // A server that ended before it wrote its log leaves its output alone to tell why.
        }
        throw std::runtime_error(Format(GetAddedText(AddedText::ServerNotStarted),
                                        {ServerProgram(kitDirectory), Trim(output_ + "\n" + log)}));
    } catch (...) {
        process_.reset();
        fs::DeleteTree(root_);
        throw;
    }
}

LocalServer::~LocalServer() {
    try {
        if (process_) process_->Stop(kStopGrace);
        process_.reset();
    } catch (const std::exception&) {
        // A server that cannot be stopped in order is killed with its process group as the process goes.
    }
    fs::DeleteTree(root_);
}

// The address itself: "localhost" may name ::1 first, where the server does not listen.
std::string LocalServer::Address() const { return "127.0.0.1/" + std::to_string(port_); }

void LocalServer::PrepareRoot(const std::string& kitDirectory) {
    // A security database of its own: two engines on one file, each with its own lock files, would damage
    // it.
    fs::CopyFile(kitDirectory + "security2.fdb", root_ + "security2.fdb");
    for (const char* name : {"firebird.msg", "intl", "UDF", "plugins"})
        LinkFromKit(kitDirectory, root_, name);
    fs::CreateDirectory(root_ + "lock");
}

bool LocalServer::StartOn(const std::string& kitDirectory, std::uint16_t port) {
    fs::ReplaceFile(root_ + "firebird.conf",
                    "RemoteServicePort = " + std::to_string(port) +
                        "\nRemoteBindAddress = 127.0.0.1\nUdfAccess = Restrict UDF\n");
    process_.reset();
    output_.clear();
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{ServerProgram(kitDirectory), "-d"},
                                              ServerEnvironment(root_), [this](std::string_view piece) {
                                                  if (output_.size() < kKeptOutput) output_ += piece;
                                              });
    for (auto waited = std::chrono::milliseconds::zero(); waited < kStartWait; waited += kStartPoll) {
        if (net::LoopbackPortAccepts(port)) {
            port_ = port;
            return true;
        }
        // A server that could not bind its port ends.
        if (process_->Wait(kStartPoll)) return false;
    }
    return false;
}

}  // namespace kx
