// The system's own Firebird service, which a conversion may have replaced by a kit's temporary one.
#pragma once

namespace kx {

/// Installs and starts the system's Firebird service again with the first of its installers that exists.
/// Errors are ignored: a service that does not come back is the system's to start.
void ReinstallSystemService();

}  // namespace kx
