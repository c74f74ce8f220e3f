// Reading and writing a BLOB's content in one piece. Only the client layer includes this header.
#pragma once

#include "firebird/detail/kxFbApi.h"
#include "firebird/kxFbCharset.h"

#include <string>
#include <string_view>

namespace kx::fb {

/// Where a BLOB lives: the calls, the attachment with its character set (for error messages), the
/// transaction.
struct BlobContext {
    const Api& api;
    isc_db_handle* database;
    isc_tr_handle* transaction;
    const Charset& charset;
};

/// The whole content of the BLOB; throws ServerError.
std::string ReadBlob(const BlobContext& context, ISC_QUAD id);
/// Creates a BLOB with the content and returns its identifier for a parameter; throws ServerError.
ISC_QUAD WriteBlob(const BlobContext& context, std::string_view content);

}  // namespace kx::fb
