/*
 * Passes the variable calls to the C library's setenv, unsetenv and getenv, and only
 * SetEnvironment reports failure: a nonzero result from setenv becomes an exception carrying
 * errno's text, while unsetenv's result is dropped.
 */
#include "platform/kxEnvironment.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kx::platform {

void SetEnvironment(const std::string& name, const std::string& value) {
    if (setenv(name.c_str(), value.c_str(), 1) != 0) {
        throw std::runtime_error("Cannot set the environment variable " + name + ": " + std::strerror(errno));
    }
}

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

std::optional<std::string> GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool GraphicalDisplayAvailable() {
    // A variable that is set but empty counts as missing, so DISPLAY="" alone gives false; the
    // first of the three names with a value ends the search.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const std::optional<std::string> value = GetEnvironment(name);
        if (value && !value->empty()) return true;
    }
    return false;
}

}  // namespace kx::platform
