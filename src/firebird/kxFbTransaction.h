// A transaction on one connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kx::fb {

class Connection;

/// A transaction with parameter lines as the server's transaction parameters are named without their prefix:
/// "read_committed", "rec_version", "nowait", "read", "concurrency", "wait", "write", ... No lines mean the
/// server's default (snapshot, wait, read-write). The connection must outlive the transaction; closing the
/// connection commits it when active.
class Transaction {
public:
    explicit Transaction(Connection& connection, std::vector<std::string> params = {});
    /// Rolls back an active transaction; errors are swallowed.
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Connection& GetConnection() const;
    const std::vector<std::string>& Params() const;
    /// Replaces the parameter lines; they apply from the next Start. Throws std::invalid_argument for a name
    /// the layer does not know.
    void SetParams(std::vector<std::string> params);

    /// Starts; throws std::runtime_error when already active or when the connection is closed, ServerError
    /// when the server refuses.
    void Start();
    void Commit();
    void Rollback();
    /// Whether started and neither committed nor rolled back (and its attachment still open).
    bool InTransaction() const;

    /// The transaction's state, for the other objects of this layer only.
    struct Impl;
    Impl& GetImpl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

/// Runs the work in a transaction of its own: starts the transaction (which must not be active), runs the
/// work and commits when the transaction is still active. When the work or the commit fails (part of the work
/// of DDL is done at commit), rolls back and passes the error on.
void InOwnTransaction(Transaction& transaction, const std::function<void()>& work);

}  // namespace kx::fb
