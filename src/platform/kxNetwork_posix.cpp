#include "platform/kxNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kx::net {

namespace {

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) throw std::runtime_error("No socket: " + std::system_category().message(errno));
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in LoopbackAddress(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

std::uint16_t FreeLoopbackPort() {
    const Socket socket;
    // Port 0 lets bind pick a free port, and getsockname then reads back which one it chose.
    sockaddr_in address = LoopbackAddress(0);
    socklen_t size = sizeof address;
    if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("No free port on 127.0.0.1: " + std::system_category().message(errno));
    }
    // The port is free again once the socket closes on return, so another process may take it
    // before the caller binds it.
    return ntohs(address.sin_port);
}

bool LoopbackPortAccepts(std::uint16_t port) {
    const Socket socket;
    const sockaddr_in address = LoopbackAddress(port);
    return ::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace kx::net
