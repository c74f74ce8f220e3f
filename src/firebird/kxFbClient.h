// The client library of one Firebird kit, loaded by full path at run time.
#pragma once

#include <memory>
#include <string>

namespace kx::fb {

struct Api;

/// One loaded client library. Only one may be loaded in a process at a time: the kit's configuration is
/// chosen through the process environment, and two kits may share one library file. Every connection,
/// transaction, statement and service made with it must be gone, or closed, before it is destroyed; Unload
/// closes what is still open.
class Client {
public:
    /// Points FIREBIRD at the kit directory (and FIREBIRD_MSG, when the kit carries its own messages) and
    /// loads the library. Throws std::runtime_error when another client is loaded, or when the library cannot
    /// be loaded or lacks an entry point the program needs.
    /// `engine`: the library holds the engine (embedded), not only a client of a running server; an engine
    /// older than Firebird 3.0 then stays loaded (see Unload). A kit's client for a server must never stay:
    /// it has the file name Firebird 3.0's engine links against.
    Client(const std::string& libraryPath, const std::string& kitDirectory, bool engine = true);
    /// Unloads.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    const std::string& LibraryPath() const;
    const std::string& KitDirectory() const;
    /// Sends the connections and services of this client to a server ("host/port"); empty, the default:
    /// the library opens the database files itself.
    void ReachServerAt(const std::string& address);
    /// The name under which the client reaches a database file or a service ("service_mgr").
    std::string Reference(const std::string& name) const;
    bool IsLoaded() const;
    /// The entry points; throws std::runtime_error once the library has been unloaded.
    const Api& GetApi() const;

    /// Shuts the library down (every attachment of the process closes), waits until its threads have ended,
    /// puts back the signal handlers it replaced and unloads it. An engine older than Firebird 3.0 cannot
    /// start again once shut down: it stays loaded, untouched, for the next engine client of the same file.
    /// Does nothing when already unloaded.
    void Unload();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kx::fb
