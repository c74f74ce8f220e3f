// The entry points of a Firebird client library, resolved once when the library is loaded, and the status
// vector check every call goes through. Only the Firebird client layer includes this header.
#pragma once

#include <ibase.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kx::platform {
class DynamicLibrary;
}

namespace kx::fb {

class Charset;

/// The ISC calls the program uses. Entry points older kits lack are null: fb_interpret (before 2.0, which
/// have isc_interprete instead) and fb_shutdown (before 2.1).
struct Api {
    decltype(&isc_attach_database) attach_database;
    decltype(&isc_detach_database) detach_database;
    decltype(&isc_database_info) database_info;
    decltype(&isc_start_multiple) start_multiple;
    decltype(&isc_commit_transaction) commit_transaction;
    decltype(&isc_rollback_transaction) rollback_transaction;
    decltype(&isc_dsql_allocate_statement) dsql_allocate_statement;
    decltype(&isc_dsql_prepare) dsql_prepare;
    decltype(&isc_dsql_describe) dsql_describe;
    decltype(&isc_dsql_describe_bind) dsql_describe_bind;
    decltype(&isc_dsql_execute) dsql_execute;
    decltype(&isc_dsql_execute2) dsql_execute2;
    decltype(&isc_dsql_execute_immediate) dsql_execute_immediate;
    decltype(&isc_dsql_fetch) dsql_fetch;
    decltype(&isc_dsql_free_statement) dsql_free_statement;
    decltype(&isc_dsql_sql_info) dsql_sql_info;
    decltype(&isc_open_blob2) open_blob2;
    decltype(&isc_create_blob2) create_blob2;
    decltype(&isc_get_segment) get_segment;
    decltype(&isc_put_segment) put_segment;
    decltype(&isc_close_blob) close_blob;
    decltype(&isc_cancel_blob) cancel_blob;
    decltype(&isc_service_attach) service_attach;
    decltype(&isc_service_start) service_start;
    decltype(&isc_service_query) service_query;
    decltype(&isc_service_detach) service_detach;
    decltype(&isc_sqlcode) sqlcode;
    decltype(&fb_interpret) interpret;
    // Declared by hand: the header marks it deprecated, but kits before 2.0 have nothing else.
    ISC_LONG (*interprete)(ISC_SCHAR*, ISC_STATUS**);
    decltype(&fb_shutdown) shutdown;

    /// Resolves every entry point; throws std::runtime_error naming the library and the first one missing.
    static Api Resolve(const platform::DynamicLibrary& library);
};

/// A status vector of one call.
struct Status {
    ISC_STATUS_ARRAY vector{};

    /// The first error code; 0 when the call succeeded.
    ISC_STATUS Code() const { return vector[0] == isc_arg_gds ? vector[1] : 0; }
    bool Failed() const { return Code() != 0; }
};

/// Throws ServerError built from the status when the call failed. Names quoted in the messages of an
/// attachment's calls come in its character set: give it to have them in UTF-8.
void Check(const Api& api, const Status& status, const Charset* messageCharset = nullptr);

/// A signed little-endian integer of 1 to 8 bytes, as information answers and parameter blocks carry them.
std::int64_t PortableInteger(const char* bytes, std::size_t length);
/// Appends the value as a little-endian integer of `length` bytes.
void AppendPortableInteger(std::string& buffer, std::int64_t value, std::size_t length);

/// The integer value of `item` in the answer to a database or statement information request; nullopt when the
/// answer lacks it (an item the server does not know included).
std::optional<long> ReadInfoInteger(const char* buffer, std::size_t size, char item);

}  // namespace kx::fb
