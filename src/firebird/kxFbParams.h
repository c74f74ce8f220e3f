// Named parameters (":rel_name") of an SQL text turned into the positional ones ("?") the server takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kx::fb {

struct ParsedSql {
    /// The text with every parameter as "?".
    std::string text;
    /// The name of each "?" in order: upper case unless it was quoted (":\"Name\""); empty for a "?" of the
    /// original text.
    std::vector<std::string> names;
};

/// Replaces ":name" and ":\"name\"" by "?"; string literals, quoted identifiers and comments are left alone,
/// as is a colon that no name follows.
ParsedSql ParseNamedParameters(std::string_view sql);

}  // namespace kx::fb
