#include "control/detail/kxSourceConnection.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "firebird/kxFbError.h"
#include "platform/kxSignals.h"

namespace kx {

namespace {

constexpr std::int64_t kLoginRefused = 335544472;  // isc_login

}  // namespace

void ConnectEngine(TkxMorvane& engine) {
    engine.Connect();
    // The client library puts in its own interrupt handlers when it attaches; the program keeps Ctrl+C its
    // own, so that a stop request ends the work in order.
    InstallStopRequestHandlers();
}

void ConnectWithOldestFittingKit(TkxMorvane& engine) {
    engine.ServerKind = skFirebird25;
    std::exception_ptr oldKitError;
    try {
        ConnectEngine(engine);
        return;
    } catch (const fb::ServerError& e) {
        // The database may be too new for the 2.5 kit; the 3.0 kit tells.
        if (e.HasErrorCode(kLoginRefused)) {
            oldKitError = std::make_exception_ptr(std::runtime_error(
                Format(GetAddedText(AddedText::KitLoginRefused), {ServerName(skFirebird25)})));
        } else {
            oldKitError = std::current_exception();
        }
    } catch (const std::exception&) {
        // The 2.5 kit is absent or cannot be loaded.
    }
    engine.ServerKind = skFirebird30;
    try {
        ConnectEngine(engine);
    } catch (const std::exception&) {
        // What only the old kit opens fails at the new one with a word about its structure: the old kit's
        // reason is the one that matters.
        if (oldKitError) std::rethrow_exception(oldKitError);
        throw;
    }
}

ConnectionScope::~ConnectionScope() {
    try {
        engine_.Disconnect();
    } catch (const std::exception&) {
        // Closing is best effort; the error that left the scope is the one to report.
    }
}

}  // namespace kx
