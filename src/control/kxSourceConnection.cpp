#include "control/kxSourceConnection.h"

#include <exception>
#include <utility>

#include "platform/kxSignals.h"

void ConnectEngine(TkxMorvane& engine) {
    engine.Connect();
    // The client library puts in its own interrupt handlers when it attaches; the program keeps Ctrl+C its
    // own, so that a stop request ends the work in order.
    kx::InstallStopRequestHandlers();
}

void ConnectWithOldestFittingKit(TkxMorvane& engine) {
    engine.ServerKind = skFirebird25;
    try {
        ConnectEngine(engine);
        return;
    } catch (const std::exception&) {
        // The 2.5 kit may be absent, or the database too new for it.
    }
    engine.ServerKind = skFirebird30;
    ConnectEngine(engine);
}

TkxConnectionScope::~TkxConnectionScope() {
    try {
        engine_.Disconnect();
    } catch (const std::exception&) {
        // Closing is best effort; the error that left the scope is the one to report.
    }
}

TkxCharacterSetScope::TkxCharacterSetScope(TkxMorvane& engine, std::string characterSet)
    : engine_(engine), saved_(std::exchange(engine.ConnectionInformation.CharacterSet, std::move(characterSet))) {}

TkxCharacterSetScope::~TkxCharacterSetScope() { engine_.ConnectionInformation.CharacterSet = std::move(saved_); }
