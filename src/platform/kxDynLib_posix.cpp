#include "platform/kxDynLib.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace kx::platform {
namespace {

std::string LastLoaderError() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

void* CheckedLookup(void* handle, const std::string& path, const char* name) {
    if (!handle) throw std::runtime_error("Library " + path + " is not loaded (symbol " + name + ")");
    dlerror();  // clears an older error so that a null symbol can be told from a failure
    return dlsym(handle, name);
}

}  // namespace

DynamicLibrary::DynamicLibrary(std::string path) : path_(std::move(path)) {
    // RTLD_LOCAL keeps the exports out of the global namespace, where a second kit would pick them up.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) throw std::runtime_error("Cannot load library " + path_ + ": " + LastLoaderError());
}

DynamicLibrary::~DynamicLibrary() { Unload(); }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

void DynamicLibrary::Unload() {
    if (handle_) dlclose(std::exchange(handle_, nullptr));
}

void* DynamicLibrary::RequiredSymbol(const char* name) const {
    void* symbol = CheckedLookup(handle_, path_, name);
    if (!symbol) {
        throw std::runtime_error("Library " + path_ + " does not export " + name + ": " + LastLoaderError());
    }
    return symbol;
}

void* DynamicLibrary::OptionalSymbol(const char* name) const { return CheckedLookup(handle_, path_, name); }

}  // namespace kx::platform
