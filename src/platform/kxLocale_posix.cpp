#include "platform/kxLocale.h"

#include "platform/kxEnvironment.h"

namespace kx::platform {

// The variables that name the language of messages, strongest first; an empty one counts as unset.
std::string UserLanguageCode() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string locale = GetEnvironment(variable).value_or("");
        if (!locale.empty()) return locale.substr(0, locale.find_first_of("_.@"));
    }
    return {};
}

}  // namespace kx::platform
