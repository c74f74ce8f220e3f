/*
 * Turns named options into a transaction parameter block, then starts, commits and rolls back one
 * transaction on its connection. Each Transaction adds itself to its connection's list when
 * constructed and removes itself when destroyed, rolling back first if it is still active. Being
 * active means having a nonzero handle on the attachment that was current at Start, so after a
 * reconnect the transaction is inactive. InOwnTransaction wraps a piece of work in Start and
 * Commit, with a rollback when the work fails.
 */
#include "firebird/kxFbTransaction.h"

#include "base/kxText.h"
#include "firebird/detail/kxFbInternal.h"
#include "firebird/kxFbError.h"

#include <stdexcept>
#include <utility>

namespace kx::fb {
namespace {

struct TpbName {
    const char* name;
    char tag;
};

constexpr TpbName kTpbNames[] = {
    {"consistency", isc_tpb_consistency},
    {"concurrency", isc_tpb_concurrency},
    {"shared", isc_tpb_shared},
    {"protected", isc_tpb_protected},
    {"exclusive", isc_tpb_exclusive},
    {"wait", isc_tpb_wait},
    {"nowait", isc_tpb_nowait},
    {"read", isc_tpb_read},
    {"write", isc_tpb_write},
    {"ignore_limbo", isc_tpb_ignore_limbo},
    {"read_committed", isc_tpb_read_committed},
    {"autocommit", isc_tpb_autocommit},
    {"rec_version", isc_tpb_rec_version},
    {"no_rec_version", isc_tpb_no_rec_version},
    {"restart_requests", isc_tpb_restart_requests},
    {"no_auto_undo", isc_tpb_no_auto_undo},
};

// The transaction parameter block of the lines; empty for none, which gives the server's default.
std::string TransactionParameters(const std::vector<std::string>& params) {
    if (params.empty()) return {};
    // The block starts with the version byte, then one tag per name in the given order: {"read", "
    // nowait "} gives the version byte, isc_tpb_read and isc_tpb_nowait.
    std::string tpb(1, isc_tpb_version3);
    for (const std::string& param : params) {
        // Names are trimmed and compared without regard to ASCII case; a repeated name adds its
        // tag again.
        const std::string name = Trim(param);
        const TpbName* found = nullptr;
        for (const TpbName& known : kTpbNames) {
            if (SameTextAscii(name, known.name)) found = &known;
        }
        if (!found) throw std::invalid_argument("Unknown transaction parameter: " + name);
        tpb += found->tag;
    }
    return tpb;
}

// isc_start_multiple's description of one database's part in a transaction.
struct TransactionElement {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

}  // namespace

bool Transaction::Impl::IsActive() const {
    return handle != 0 && attachment == connection.GetImpl().attachment && connection.IsOpen();
}

isc_tr_handle* Transaction::Impl::ActiveHandle() {
    if (!IsActive()) throw std::runtime_error("Transaction not active");
    return &handle;
}

Transaction::Transaction(Connection& connection, std::vector<std::string> params)
    : impl_(std::make_unique<Impl>(connection)) {
    // An unknown name throws here, before the transaction is added to the connection's list.
    SetParams(std::move(params));
    connection.GetImpl().transactions.push_back(this);
}

Transaction::~Transaction() {
    try {
        if (InTransaction()) Rollback();
    } catch (const std::exception&) {
        // A destructor cannot report; the server rolls back when the attachment closes.
    }
    // The transaction leaves the connection's list whether or not the rollback worked.
    std::erase(impl_->connection.GetImpl().transactions, this);
}

Connection& Transaction::GetConnection() const { return impl_->connection; }

const std::vector<std::string>& Transaction::Params() const { return impl_->params; }

void Transaction::SetParams(std::vector<std::string> params) {
    // TransactionParameters runs before anything is assigned, so an unknown name throws and leaves
    // both the old block and the old names in place.
    impl_->tpb = TransactionParameters(params);
    impl_->params = std::move(params);
}

void Transaction::Start() {
    if (InTransaction()) throw std::runtime_error("Transaction already active");
    Connection::Impl& database = impl_->connection.GetImpl();
    const Api& api = database.client.GetApi();
    TransactionElement element{database.OpenHandle(), static_cast<int>(impl_->tpb.size()),
                               impl_->tpb.empty() ? nullptr : impl_->tpb.data()};
    Status status;
    impl_->handle = 0;
    api.start_multiple(status.vector, &impl_->handle, 1, &element);
    Check(api, status, &database.charset);
    // The attachment is recorded only after a successful start, and IsActive compares it with the
    // connection's current one.
    impl_->attachment = database.attachment;
}

void Transaction::Commit() {
    const Api& api = impl_->connection.GetClient().GetApi();
    Status status;
    api.commit_transaction(status.vector, impl_->ActiveHandle());
    Check(api, status, &impl_->connection.GetCharset());
    // The handle is cleared only after success; when Check throws, the handle stays and the
    // transaction still counts as active.
    impl_->handle = 0;
}

void Transaction::Rollback() {
    const Api& api = impl_->connection.GetClient().GetApi();
    Status status;
    api.rollback_transaction(status.vector, impl_->ActiveHandle());
    Check(api, status, &impl_->connection.GetCharset());
    impl_->handle = 0;
}

bool Transaction::InTransaction() const { return impl_->IsActive(); }

void InOwnTransaction(Transaction& transaction, const std::function<void()>& work) {
    // Start sits outside the try, so when it fails there is nothing to roll back.
    transaction.Start();
    try {
        work();
        // The work may have committed or rolled back by itself, so only a transaction that is
        // still active gets committed.
        if (transaction.InTransaction()) transaction.Commit();
    } catch (...) {
        try {
            if (transaction.InTransaction()) transaction.Rollback();
        } catch (const std::exception&) {
            // The failure that made the rollback necessary is the one to report.
        }
        // Rethrows the exception from the work or the commit, never one from the rollback.
        throw;
    }
}

}  // namespace kx::fb
