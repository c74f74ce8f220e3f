/*
 * Formats the current local time, from localtime_r and strftime, as two-digit hours, minutes and
 * seconds.
 */
#include "platform/kxLocalTime.h"

#include <ctime>

namespace kx::platform {

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace kx::platform
