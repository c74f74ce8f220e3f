// A service answers a request for a line with what its output holds when the line ends (its line feed turned
// into a blank) or the wait runs out, so that a line may come in pieces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kx::fb {

/// Whole lines from the pieces of a service's output, without their line ends.
class ServiceLines {
public:
    /// Takes a piece; `lineEnded` is false when the wait ran out before the line's end. The whole line once
    /// its end has come, else nothing.
    std::optional<std::string> Take(std::string_view piece, bool lineEnded);
    /// The start of a line that the action ended without finishing, once; nothing when none was begun.
    std::optional<std::string> Rest();
    void Clear() { start_.clear(); }

private:
    std::string start_;
};

}  // namespace kx::fb
