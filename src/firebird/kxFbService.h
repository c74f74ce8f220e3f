// The services of a Firebird client library (backup, restore, repair) through its service manager.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fb {

class Client;

/// Service actions and request items (ibase.h: isc_action_svc_*, isc_spb_*).
namespace spb {
constexpr std::uint8_t kActionBackup = 1;
constexpr std::uint8_t kActionRestore = 2;
constexpr std::uint8_t kActionRepair = 3;
constexpr std::uint8_t kDatabaseName = 106;
constexpr std::uint8_t kVerbose = 107;
constexpr std::uint8_t kOptions = 108;
constexpr std::uint8_t kBackupFile = 5;
constexpr std::uint8_t kRestoreBuffers = 9;
constexpr std::uint8_t kRestorePageSize = 10;
constexpr std::uint8_t kRestoreFixFssData = 13;
constexpr std::uint8_t kRestoreFixFssMetadata = 14;
}  // namespace spb

/// The request block of one service action.
class ServiceRequest {
public:
    explicit ServiceRequest(std::uint8_t action);
    /// A text item (file names, character set names), passed as bytes.
    ServiceRequest& AddText(std::uint8_t item, std::string_view value);
    /// A 32-bit number item (options, page size, buffers).
    ServiceRequest& AddInteger(std::uint8_t item, std::uint32_t value);
    /// An item without a value (verbose).
    ServiceRequest& AddFlag(std::uint8_t item);
    /// An item with a one-byte value (the write mode).
    ServiceRequest& AddByte(std::uint8_t item, std::uint8_t value);
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

/// A service manager attachment. Output lines are the library's bytes unchanged. The client must outlive it.
class Service {
public:
    explicit Service(Client& client);
    /// Detaches; errors are swallowed.
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    /// Attaches to the service manager the client reaches (embedded access for an embedded library). Throws
    /// ServerError.
    void Attach(const std::string& userName, const std::string& password,
                const std::string& serviceName = "service_mgr");
    /// Starts an action; its errors may also come with the output. When the previous action of the attachment
    /// has reported its end but is still finishing, waits for it. Throws ServerError.
    void Start(const ServiceRequest& request);
    /// The next line of the running action's output, waiting for it; nullopt once the action has ended.
    /// Throws ServerError when the action failed.
    std::optional<std::string> NextLine();
    /// The next line, waiting for it at most about `wait`: an empty line when none came meanwhile, nullopt
    /// once the action has ended. Throws ServerError when the action failed.
    std::optional<std::string> NextLine(std::chrono::seconds wait);
    /// The root directory of the server behind the service manager (where its configuration is). Throws
    /// ServerError.
    std::string ServerRootDirectory();
    /// Every remaining line, waiting until the action has ended.
    std::vector<std::string> ReadOutput();
    /// Detaches; does nothing when not attached. A running action ends with it within moments; a database it
    /// was restoring stays as far as it got.
    void Detach();
    /// Whether attached. False once the client library has been unloaded.
    bool IsAttached() const;

private:
    /// Whether the running action has not ended yet; waits a moment when it has not.
    bool ActionStillRunning();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kx::fb
