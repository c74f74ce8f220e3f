#include "control/detail/kxSourceConnection.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbError.h"
#include "platform/kxSignals.h"

namespace kx {

namespace {

constexpr std::int64_t kLoginRefused = 335544472;  // isc_login
constexpr int kFirebird30OdsMajor = 12;
constexpr int kFirebird15OdsMajor = 10;

// The major on-disk structure its header gives; 0 when the file cannot be read, which the engine that opens
// it then explains. A file that begins with no database header is refused here: an old kit would blame the
// password for it.
int OdsMajorOf(const std::string& database) {
    std::string start;
    try {
        start = ReadFileStart(database);
    } catch (const std::exception&) {
        return 0;
    }
    const auto header = ParseDatabaseHeader(start);
    if (!header) throw std::runtime_error(GetLocalizedString(lsUnknownDatabaseType));
    return header->odsMajor;
}

// Why an old kit did not open the database, called while its error is handled; null when the kit is absent
// or its library cannot be loaded, which a newer kit makes up for without a word.
std::exception_ptr OldKitError(TkxServerKind kit) {
    try {
        throw;
    } catch (const fb::ServerError& e) {
        // The database may be too new for the old kit; a newer one tells.
        if (!e.HasErrorCode(kLoginRefused)) return std::current_exception();
        return std::make_exception_ptr(
            std::runtime_error(Format(GetAddedText(AddedText::KitLoginRefused), {ServerName(kit)})));
    } catch (const std::exception&) {
        // A kit run as a server of its own says why it cannot run or start.
        return kit == skFirebird15 ? std::current_exception() : nullptr;
    }
}

// The kits that may open the database, oldest first: a 32-bit kit in the 1.5 kit's place for the structures
// before 11 (it opens what the 64-bit 2.5 refuses), the 2.5 kit, and 3.0 for what is too new for them.
std::vector<TkxServerKind> KitsToTry(int odsMajor) {
    // A structure of 3.0 is 3.0's to open: the 2.5 kit only says that it does not know the structure, which
    // hides what is wrong with a damaged file.
    if (odsMajor >= kFirebird30OdsMajor) return {skFirebird30};
    if (odsMajor > 0 && odsMajor <= kFirebird15OdsMajor && TkxFileSystemHelper::RunsAsServer(skFirebird15))
        return {skFirebird15, skFirebird25, skFirebird30};
    return {skFirebird25, skFirebird30};
}

}  // namespace

void ConnectEngine(TkxMorvane& engine) {
    engine.Connect();
    // The client library puts in its own interrupt handlers when it attaches; the program keeps Ctrl+C its
    // own, so that a stop request ends the work in order.
    InstallStopRequestHandlers();
}

void ConnectWithOldestFittingKit(TkxMorvane& engine) {
    const std::vector<TkxServerKind> kits = KitsToTry(OdsMajorOf(engine.DatabaseName()));
    std::exception_ptr oldKitError;
    for (const TkxServerKind kit : kits) {
        engine.ServerKind = kit;
        try {
            ConnectEngine(engine);
            return;
        } catch (const std::exception&) {
            // What only an old kit opens fails at the newest with a word about its structure: the old kit's
            // reason is the one that matters.
            if (kit == kits.back()) {
                if (oldKitError) std::rethrow_exception(oldKitError);
                throw;
            }
            if (!oldKitError) oldKitError = OldKitError(kit);
        }
    }
}

KitLoadedScope::~KitLoadedScope() {
    engine_.KeepKitLoaded(false);
    try {
        engine_.UnloadIBServer();
    } catch (const std::exception&) {
        // Unloading is best effort; the error that left the scope is the one to report.
    }
}

}  // namespace kx
