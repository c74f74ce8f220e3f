// The process's environment variables.
#pragma once

#include <optional>
#include <string>

namespace kx::platform {

/// Sets a variable for this process and the children it starts; throws std::runtime_error on failure.
void SetEnvironment(const std::string& name, const std::string& value);
/// Removes a variable; a missing one is no error.
void UnsetEnvironment(const std::string& name);
/// The variable's value, or nullopt when it is not set.
std::optional<std::string> GetEnvironment(const std::string& name);
/// Whether a window can be shown: an X or Wayland display, or a Qt platform chosen by the user.
bool GraphicalDisplayAvailable();

}  // namespace kx::platform
