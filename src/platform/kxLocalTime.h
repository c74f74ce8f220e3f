// The local time of day, as the system's clock and time zone give it.
#pragma once

#include <string>

namespace kx::platform {

/// The current local time as "HH:MM:SS".
std::string LocalTimeText();

}  // namespace kx::platform
