// The engine's state behind its header, shared by the source files that implement it.
#pragma once

#include <memory>
#include <string>

#include "engine/detail/kxLocalServer.h"
#include "engine/kxMorvane_unit.h"
#include "firebird/kxFbClient.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbTransaction.h"

struct TkxMorvane::Impl {
    TkxServerKind loadedServerKind = skUnknown;
    // A kit has two libraries (its engine, its client for a running server): the kind alone does not say
    // which.
    std::string loadedLibraryPath;
    std::unique_ptr<kx::fb::Client> client;
    std::string loadError;  // why the library of the loaded kind could not be loaded
    std::unique_ptr<kx::fb::Connection> database;
    std::unique_ptr<kx::fb::Transaction> readTransaction;
    std::unique_ptr<kx::fb::Transaction> writeTransaction;
    // The server of a kit this process cannot load, and that kit.
    std::unique_ptr<kx::LocalServer> server;
    TkxServerKind serverKind = skUnknown;

    /// The loaded library; throws the loader's error when the kit's library could not be loaded.
    kx::fb::Client& Client();
    /// The open connection; throws "Database not available" otherwise.
    kx::fb::Connection& OpenDatabase();
    /// Loads a library file for a kind, unless that kind is loaded already; the library comes from the kit of
    /// `libraryKind` (the kind's own when skUnknown).
    void Load(TkxServerKind kind, const std::string& libraryPath, TkxServerKind libraryKind = skUnknown);
    void Unload();
    /// Ends both transactions (commit when active; failures swallowed) and closes the connection.
    void CloseDatabase();
};
