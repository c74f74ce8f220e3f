#include "control/detail/kxSourceConnection.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbError.h"
#include "platform/kxSignals.h"

namespace kx {

namespace {

constexpr std::int64_t kLoginRefused = 335544472;  // isc_login
constexpr int kFirebird30OdsMajor = 12;

// The major on-disk structure its header gives; 0 when the file or its header cannot be read.
int OdsMajorOf(const std::string& database) {
    try {
        if (const auto header = ReadDatabaseHeader(database)) return header->odsMajor;
    } catch (const std::exception&) {
        // The engine that opens it says what is wrong.
    }
    return 0;
}

}  // namespace

void ConnectEngine(TkxMorvane& engine) {
    engine.Connect();
    // The client library puts in its own interrupt handlers when it attaches; the program keeps Ctrl+C its
    // own, so that a stop request ends the work in order.
    InstallStopRequestHandlers();
}

void ConnectWithOldestFittingKit(TkxMorvane& engine) {
    // A structure of 3.0 is 3.0's to open: the 2.5 kit only says that it does not know the structure, which
    // hides what is wrong with a damaged file.
    if (OdsMajorOf(engine.DatabaseName()) >= kFirebird30OdsMajor) {
        engine.ServerKind = skFirebird30;
        ConnectEngine(engine);
        return;
    }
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
