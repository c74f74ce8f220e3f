// The one exception a Firebird server or client library raises through the client layer.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kx::fb {

/// A failed Firebird call: its error codes in the order the library reported them, the SQL code, and the
/// library's own text (the interpreted messages joined with line breaks) as what().
class ServerError : public std::runtime_error {
public:
    ServerError(std::string message, std::vector<std::int64_t> errorCodes, std::int64_t sqlCode);

    /// The error codes (isc_arg_gds entries); warnings are not included.
    const std::vector<std::int64_t>& ErrorCodes() const { return errorCodes_; }
    /// The first error code, 0 when there is none.
    std::int64_t ErrorCode() const { return errorCodes_.empty() ? 0 : errorCodes_.front(); }
    /// Whether the code is among the error codes.
    bool HasErrorCode(std::int64_t code) const;
    /// The SQL code the library derives from the codes (for example -902); 0 when unknown.
    std::int64_t SQLCode() const { return sqlCode_; }

private:
    std::vector<std::int64_t> errorCodes_;
    std::int64_t sqlCode_;
};

}  // namespace kx::fb
