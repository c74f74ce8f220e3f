// The machine-wide registry, read only. On POSIX it is an INI file (UTF-8) whose sections are key paths, at
// the path in MORVANE_REGISTRY or else /etc/morvane/registry.ini.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx::platform {

/// The string a value of a key holds; nullopt when the registry, the key or the value cannot be read. Key
/// paths
/// ("SOFTWARE\Vendor\Product", a leading backslash or none) and value names are compared without regard to
/// ASCII case, as the registry does.
std::optional<std::string> ReadMachineRegistryString(std::string_view keyPath, std::string_view valueName);

}  // namespace kx::platform
