// The state behind the client layer's connections and transactions, shared by the layer's own files only.
#pragma once

#include "firebird/detail/kxFbApi.h"
#include "firebird/kxFbCharset.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbTransaction.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::fb {

struct Connection::Impl {
    explicit Impl(Client& owner) : client(owner) {}

    /// Whether the attachment is open: a handle, and the library that made it still loaded.
    bool IsOpen() const { return handle != 0 && client.IsLoaded(); }
    /// The handle of an open attachment; throws std::runtime_error when closed.
    isc_db_handle* OpenHandle();

    Client& client;
    isc_db_handle handle = 0;
    /// Tells attachments apart: a handle number may come back after a detach. 0 when closed.
    std::uint64_t attachment = 0;
    std::string database;
    Charset charset;
    int dialect = 3;
    /// The transactions made on this connection, which Close ends first.
    std::vector<Transaction*> transactions;
};

struct Transaction::Impl {
    explicit Impl(Connection& owner) : connection(owner) {}

    /// Whether started and not ended, on the attachment that is open now.
    bool IsActive() const;
    /// The handle of an active transaction; throws std::runtime_error when it is not active.
    isc_tr_handle* ActiveHandle();

    Connection& connection;
    std::vector<std::string> params;
    std::string tpb;
    isc_tr_handle handle = 0;
    std::uint64_t attachment = 0;
};

}  // namespace kx::fb
