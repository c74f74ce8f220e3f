/*
 * Builds ServerError from the library's text, error codes and SQL code, and searches those codes.
 */
#include "firebird/kxFbError.h"

#include <algorithm>
#include <utility>

namespace kx::fb {

ServerError::ServerError(std::string message, std::vector<std::int64_t> errorCodes, std::int64_t sqlCode)
    : std::runtime_error(std::move(message)), errorCodes_(std::move(errorCodes)), sqlCode_(sqlCode) {}

bool ServerError::HasErrorCode(std::int64_t code) const {
    // Linear search in reported order; false for an empty list.
    return std::find(errorCodes_.begin(), errorCodes_.end(), code) != errorCodes_.end();
}

}  // namespace kx::fb
