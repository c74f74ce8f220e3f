// One attachment to a Firebird database through a loaded client library.
#pragma once

#include <memory>
#include <string>

namespace kx::fb {

class Charset;
class Client;

struct ConnectOptions {
    std::string userName;
    std::string password;
    /// Connection character set ("lc_ctype"); empty sends none, and the text is then taken as NONE.
    std::string characterSet;
    /// Leaves old record versions alone, so that reading a database never rewrites its data pages.
    bool noGarbageCollection = false;
    /// Keeps the database's ON CONNECT and transaction triggers from firing (servers from 2.1 on know it).
    bool noDatabaseTriggers = false;
    /// The role to attach in; empty for none.
    std::string role;
};

/// Options for a user, a password and a connection character set; the rest as they default.
ConnectOptions UserConnectOptions(std::string userName, std::string password, std::string characterSet);

/// An attachment; texts cross it in the connection character set and are UTF-8 on this side. The client must
/// outlive the connection.
class Connection {
public:
    explicit Connection(Client& client);
    /// Closes the attachment; errors are swallowed.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Attaches to a database (a local path is embedded access). Throws ServerError.
    void Open(const std::string& database, const ConnectOptions& options);
    /// Creates a database with the page size (0: the server's default) and default character set (empty:
    /// none) and keeps the new attachment open. Throws ServerError.
    void Create(const std::string& database, const ConnectOptions& options, int pageSize,
                const std::string& defaultCharacterSet);
    /// Commits the transactions still active on it, then detaches; does nothing when not open. Throws
    /// ServerError when the server refuses either.
    void Close();
    /// Whether attached. False once the client library has been unloaded, which closes every attachment.
    bool IsOpen() const;

    Client& GetClient() const;
    const std::string& DatabaseName() const;
    /// The conversion of the connection character set.
    const Charset& GetCharset() const;
    /// The SQL dialect statements run in: the database's own, read when attaching.
    int Dialect() const;
    void SetDialect(int dialect);

    /// A database information item as an integer (isc_info_*); throws when the answer lacks it.
    long InfoInteger(char item) const;
    int OdsMajorVersion() const;
    int OdsMinorVersion() const;
    int PageSize() const;
    /// Page buffers of the attachment: the database's stored setting when it has one, else the server
    /// default.
    int NumBuffers() const;

    /// The attachment's state, for the other objects of this layer only.
    struct Impl;
    Impl& GetImpl() const { return *impl_; }

private:
    void OnAttached(const std::string& database, const ConnectOptions& options);

    std::unique_ptr<Impl> impl_;
};

}  // namespace kx::fb
