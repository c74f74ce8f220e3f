// The server of a kit this process cannot load (a 32-bit kit beside a 64-bit program), run by the program for
// as long as it works with that kit, on a free port of 127.0.0.1 that no other host can reach.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kx {

class ChildProcess;

/// One running server of a kit: its own root directory (configuration, security database, lock files) in a
/// temporary directory, so that two conversions at once have two servers that share nothing. It dies with the
/// thread that started it when that thread or the program ends without stopping it.
class LocalServer {
public:
    /// Starts the kit's server and waits until its port accepts. Throws std::runtime_error saying why not:
    /// the kit's programs cannot run on this machine (with what to do), or the server did not start.
    explicit LocalServer(const std::string& kitDirectory);
    /// Stops the server (callers detach first) and removes its root directory.
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    /// "127.0.0.1/PORT", the server's address for a client.
    std::string Address() const;
    std::uint16_t Port() const { return port_; }
    /// The root directory the server was given; its service manager names it.
    const std::string& RootDirectory() const { return root_; }

private:
    void PrepareRoot(const std::string& kitDirectory);
    bool StartOn(const std::string& kitDirectory, std::uint16_t port);

    std::string root_;
    std::uint16_t port_ = 0;
    std::unique_ptr<ChildProcess> process_;
    std::string output_;
};

/// Whether the kit's programs this process cannot load: their executable format is another than its own
/// (ELF class). Such a kit is used through its server.
bool IsServerKit(const std::string& kitDirectory);

}  // namespace kx
