#include "firebird/kxFbClient.h"

#include "firebird/detail/kxFbApi.h"
#include "platform/kxDynLib.h"
#include "platform/kxEnvironment.h"
#include "platform/kxFileSystem.h"
#include "platform/kxSignals.h"
#include "platform/kxThreads.h"

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>

namespace kx::fb {
namespace {

bool clientLoaded = false;

// Steady for 50 ms was what made unloading after a service call safe; the limit only guards against a hang.
constexpr std::chrono::milliseconds kThreadsSteadyFor{50};
constexpr std::chrono::milliseconds kThreadsSettleLimit{10000};

void PointEnvironmentAtKit(const std::string& kitDirectory) {
    platform::SetEnvironment("FIREBIRD", kitDirectory);
    // Without FIREBIRD_MSG a packaged library reads the messages of its own installation.
    if (fs::FileExists(fs::IncludeTrailingSeparator(kitDirectory) + "firebird.msg")) {
        platform::SetEnvironment("FIREBIRD_MSG", kitDirectory);
    } else {
        platform::UnsetEnvironment("FIREBIRD_MSG");
    }
}

// An engine before Firebird 3.0 (no fb_get_master_interface) cannot be unloaded: the loader keeps it mapped,
// and once shut down it refuses every later attachment in the process ("connection shutdown"). It stays
// loaded, never shut down, and serves every later client of the same file.
std::map<std::string, platform::DynamicLibrary>& ResidentEngines() {
    static std::map<std::string, platform::DynamicLibrary> engines;
    return engines;
}

platform::DynamicLibrary& LoadedLibrary(const std::string& path, bool engine,
                                        std::optional<platform::DynamicLibrary>& owned) {
    auto& resident = ResidentEngines();
    if (const auto found = resident.find(path); found != resident.end()) return found->second;
    platform::DynamicLibrary library(path);
    if (!engine || library.Optional<void (*)()>("fb_get_master_interface"))
        return owned.emplace(std::move(library));
    return resident.emplace(path, std::move(library)).first->second;
}

}  // namespace

struct Client::Impl {
    std::string kitDirectory;
    std::string libraryPath;
    std::string serverAddress;
    std::optional<platform::DynamicLibrary> owned;  // empty for a resident library
    platform::DynamicLibrary* library = nullptr;    // null once unloaded
    // Declared after the library, so destroyed before it: the handlers the library replaced are put back
    // while the code they point into is still there.
    std::optional<SavedStopSignalHandlers> signalHandlers;
    Api api{};
};

Client::Client(const std::string& libraryPath, const std::string& kitDirectory, bool engine)
    : impl_(std::make_unique<Impl>()) {
    if (clientLoaded) {
        throw std::runtime_error("Another Firebird client library is loaded; cannot load " + libraryPath);
    }
    impl_->kitDirectory = kitDirectory;
    impl_->libraryPath = libraryPath;
    PointEnvironmentAtKit(kitDirectory);
    impl_->signalHandlers.emplace();
    impl_->library = &LoadedLibrary(libraryPath, engine, impl_->owned);
    impl_->api = Api::Resolve(*impl_->library);
    clientLoaded = true;
}

Client::~Client() { Unload(); }

const std::string& Client::LibraryPath() const { return impl_->libraryPath; }

const std::string& Client::KitDirectory() const { return impl_->kitDirectory; }

void Client::ReachServerAt(const std::string& address) { impl_->serverAddress = address; }

std::string Client::Reference(const std::string& name) const {
    return impl_->serverAddress.empty() ? name : impl_->serverAddress + ":" + name;
}

bool Client::IsLoaded() const { return impl_->library && impl_->library->IsLoaded(); }

const Api& Client::GetApi() const {
    if (!IsLoaded()) throw std::runtime_error("The Firebird client library has been unloaded");
    return impl_->api;
}

void Client::Unload() {
    if (!IsLoaded()) return;
    if (impl_->owned) {
        // dlclose alone unloads nothing: the library keeps itself loaded until it has been shut down.
        if (impl_->api.shutdown) impl_->api.shutdown(0, 0);
        platform::WaitForSteadyThreadCount(kThreadsSteadyFor, kThreadsSettleLimit);
    }
    impl_->signalHandlers->Restore();
    if (impl_->owned) impl_->owned->Unload();
    impl_->library = nullptr;
    clientLoaded = false;
}

}  // namespace kx::fb
