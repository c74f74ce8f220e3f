// Ports on this machine's loopback address, for a server the program starts for itself.
#pragma once

#include <cstdint>

namespace kx::net {

/// A TCP port on 127.0.0.1 that nobody listens on at this moment (the system picks it); throws
/// std::runtime_error when the system gives none.
std::uint16_t FreeLoopbackPort();
/// Whether something accepts connections on the port of 127.0.0.1.
bool LoopbackPortAccepts(std::uint16_t port);

}  // namespace kx::net
