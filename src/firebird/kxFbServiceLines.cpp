#include "firebird/detail/kxFbServiceLines.h"

#include <utility>

namespace kx::fb {

std::optional<std::string> ServiceLines::Take(std::string_view piece, bool lineEnded) {
    start_ += piece;
    if (!lineEnded) return std::nullopt;
    // The service gives a line's line feed as a blank.
    if (start_.ends_with(' ')) start_.pop_back();
    return std::exchange(start_, {});
}

std::optional<std::string> ServiceLines::Rest() {
    if (start_.empty()) return std::nullopt;
    return std::exchange(start_, {});
}

}  // namespace kx::fb
