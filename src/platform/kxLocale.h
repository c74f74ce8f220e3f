// The user's locale, for the language the program starts in.
#pragma once

#include <string>

namespace kx::platform {

/// The language part of the user's locale, as "uk" of "uk_UA.UTF-8"; empty when no locale is set.
std::string UserLanguageCode();

}  // namespace kx::platform
