/*
 * Binds the client library's entry points into an Api table and turns failed status vectors into
 * ServerError exceptions. Resolve looks up each function once. Check then uses interpret or
 * interprete for the message text, walks the vector for error codes and asks sqlcode for the SQL
 * code. The remaining helpers read and write the little-endian integers of the client's byte
 * buffers, and ReadInfoInteger finds one item in an info reply.
 */
#include "firebird/detail/kxFbApi.h"

#include "firebird/kxFbCharset.h"
#include "firebird/kxFbError.h"
#include "platform/kxDynLib.h"

#include <stdexcept>
#include <type_traits>
#include <vector>

namespace kx::fb {
namespace {

// The error codes of a status vector, up to its first warning.
std::vector<std::int64_t> ErrorCodes(const ISC_STATUS* status) {
    std::vector<std::int64_t> codes;
    // Each entry is a kind followed by its argument; isc_arg_cstring has two, a length and a
    // pointer, so the walk skips both. For example, gds c1, string p, end gives [c1].
    for (const ISC_STATUS* item = status; *item != isc_arg_end;) {
        const ISC_STATUS kind = *item++;
        if (kind == isc_arg_warning) break;
        if (kind == isc_arg_gds) codes.push_back(*item);
        item += kind == isc_arg_cstring ? 2 : 1;
    }
    return codes;
}

std::string InterpretedMessage(const Api& api, const ISC_STATUS* status) {
    std::string message;
    const ISC_STATUS* next = status;
    char line[1024];
    for (;;) {
        ISC_LONG length = 0;
        if (api.interpret) {
            // Each call writes one message into line and advances next; the loop joins the
            // messages with line feeds until a call returns 0 or less.
            length = api.interpret(line, sizeof line, &next);
        } else {
            // The old call writes at most one message, far below the buffer's size.
            auto* oldNext = const_cast<ISC_STATUS*>(next);
            length = api.interprete(line, &oldNext);
            next = oldNext;
        }
        if (length <= 0) break;
        if (!message.empty()) message += '\n';
        message += line;
    }
    return message;
}

}  // namespace

Api Api::Resolve(const platform::DynamicLibrary& library) {
    Api api{};
    // Each entry point with the library's name for it; a library without a required one cannot be used.
    const auto required = [&](auto& entry, const char* symbol) {
        entry = library.Required<std::remove_reference_t<decltype(entry)>>(symbol);
    };
    // Optional entries may stay null, so callers test them before use, as InterpretedMessage does
    // with interpret.
    const auto optional = [&](auto& entry, const char* symbol) {
        entry = library.Optional<std::remove_reference_t<decltype(entry)>>(symbol);
    };
    required(api.attach_database, "isc_attach_database");
    required(api.detach_database, "isc_detach_database");
    required(api.database_info, "isc_database_info");
    required(api.start_multiple, "isc_start_multiple");
    required(api.commit_transaction, "isc_commit_transaction");
    required(api.rollback_transaction, "isc_rollback_transaction");
    required(api.dsql_allocate_statement, "isc_dsql_allocate_statement");
    required(api.dsql_prepare, "isc_dsql_prepare");
    required(api.dsql_describe, "isc_dsql_describe");
    required(api.dsql_describe_bind, "isc_dsql_describe_bind");
    required(api.dsql_execute, "isc_dsql_execute");
    required(api.dsql_execute2, "isc_dsql_execute2");
    required(api.dsql_execute_immediate, "isc_dsql_execute_immediate");
    required(api.dsql_fetch, "isc_dsql_fetch");
    required(api.dsql_free_statement, "isc_dsql_free_statement");
    required(api.dsql_sql_info, "isc_dsql_sql_info");
    required(api.open_blob2, "isc_open_blob2");
    required(api.create_blob2, "isc_create_blob2");
    required(api.get_segment, "isc_get_segment");
    required(api.put_segment, "isc_put_segment");
    required(api.close_blob, "isc_close_blob");
    required(api.cancel_blob, "isc_cancel_blob");
    required(api.service_attach, "isc_service_attach");
    required(api.service_start, "isc_service_start");
    required(api.service_query, "isc_service_query");
    required(api.service_detach, "isc_service_detach");
    required(api.sqlcode, "isc_sqlcode");
    optional(api.interpret, "fb_interpret");
    optional(api.interprete, "isc_interprete");
    optional(api.shutdown, "fb_shutdown");
    // Check needs one of the two message functions, so a library with neither is refused here
    // rather than at its first error.
    if (!api.interpret && !api.interprete) {
        throw std::runtime_error("Library " + library.Path() +
                                 " exports neither fb_interpret nor isc_interprete");
    }
    return api;
}

void Check(const Api& api, const Status& status, const Charset* messageCharset) {
    if (!status.Failed()) return;
    std::string message = InterpretedMessage(api, status.vector);
    // The server's message bytes arrive in the given character set and are converted to UTF-8
    // here; with no charset they are kept as they are.
    if (messageCharset) message = messageCharset->ToUtf8(message);
    throw ServerError(std::move(message), ErrorCodes(status.vector), api.sqlcode(status.vector));
}

std::int64_t PortableInteger(const char* bytes, std::size_t length) {
    // Zero bytes give 0, which also keeps the sign-bit shift below from using a negative count.
    if (length == 0) return 0;
    std::uint64_t value = 0;
    for (std::size_t i = length; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    const std::uint64_t signBit = std::uint64_t{1} << (8 * length - 1);
    // Sign-extends shorter values: bytes FE FF give 0xFFFE, the sign bit 0x8000 is set, the upper
    // bits are filled in, and the result is -2.
    if (length < 8 && (value & signBit)) value |= ~((signBit << 1) - 1);
    return static_cast<std::int64_t>(value);
}

void AppendPortableInteger(std::string& buffer, std::int64_t value, std::size_t length) {
    // Writes the lowest byte first and keeps only `length` bytes: 4096 with length 2 appends 00
    // 10.
    for (std::size_t i = 0; i < length; ++i) buffer += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::optional<long> ReadInfoInteger(const char* buffer, std::size_t size, char item) {
    std::size_t position = 0;
    // Each cluster is a tag byte, a 2-byte length and the value. The walk stops at the end or
    // truncated tag, or at a cluster that would run past size, and gives nullopt when the item
    // never appears.
    while (position + 3 <= size) {
        const char tag = buffer[position];
        if (tag == isc_info_end || tag == isc_info_truncated) break;
        const auto length = static_cast<std::uint16_t>(PortableInteger(buffer + position + 1, 2));
        const char* value = buffer + position + 3;
        if (position + 3 + length > size) break;
        // The first cluster with the tag wins, and its value is read with sign extension.
        if (tag == item) return static_cast<long>(PortableInteger(value, length));
        position += 3 + length;
    }
    return std::nullopt;
}

}  // namespace kx::fb
