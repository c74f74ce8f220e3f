// The engine object: switching server kits in and out of the process, and the one connection.
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/detail/kxMorvaneImpl.h"
#include "engine/detail/kxToolProcess.h"
#include "engine/detail/kxUnloadScope.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "firebird/kxDatabaseHeader.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbService.h"
#include "firebird/kxFbStatement.h"
#include "platform/kxEnvironment.h"
#include "platform/kxFileSystem.h"
#include "platform/kxLocalTime.h"

namespace {

constexpr std::int64_t kNotADatabase = 335544323;  // isc_bad_db_format
constexpr const char* kLockDirectoryVariable = "FIREBIRD_LOCK";
constexpr const char* kLibraryLoadError =
    "Невозможно загрузить библиотеку доступа к базе данных. Переустановите приложение.";

// The kit's tools inherit the setting.
void PointLockDirectoryAtKit(TkxServerKind kind) {
    const std::optional<std::string> directory = kx::LockDirectoryFor(kind);
    if (directory) {
        kx::platform::SetEnvironment(kLockDirectoryVariable, *directory);
    } else {
        kx::platform::UnsetEnvironment(kLockDirectoryVariable);
    }
}

}  // namespace

namespace kx {

// An engine before 3.0 keeps its lock files in its kit, apart from the system's Firebird 3.0; a 3.0 kit, and
// the process once no kit is loaded, keep what the environment gave.
std::optional<std::string> LockDirectoryFor(TkxServerKind kind) {
    static const std::optional<std::string> given = platform::GetEnvironment(kLockDirectoryVariable);
    if (kind == skUnknown || kind >= skFirebird30) return given;
    const std::string directory = TkxFileSystemHelper::GetServerDirectory(kind) + "lock";
    fs::CreateDirectory(directory);
    return directory;
}

std::string LongTimeText() { return platform::LocalTimeText(); }

ConnectionScope::~ConnectionScope() {
    try {
        engine_.Disconnect();
    } catch (const std::exception&) {
        // Closing is best effort; the error that left the scope is the one to report.
    }
}

UnloadScope::~UnloadScope() {
    try {
        engine_.UnloadIBServer();
    } catch (const std::exception&) {
        // Unloading is best effort; the error that left the scope is the one to report.
    }
}

}  // namespace kx

kx::fb::Client& TkxMorvane::Impl::Client() {
    if (!client) throw std::runtime_error(std::string(kLibraryLoadError) + "\r\n" + loadError);
    return *client;
}

kx::fb::Connection& TkxMorvane::Impl::OpenDatabase() {
    if (!database || !database->IsOpen()) throw std::runtime_error("Database not available");
    return *database;
}

void TkxMorvane::Impl::Load(TkxServerKind kind, const std::string& libraryPath, TkxServerKind libraryKind) {
    if (kind == loadedServerKind && libraryPath == loadedLibraryPath) return;
    Unload();
    if (kind == skUnknown) {
        throw std::runtime_error("TkxMorvane.LoadIBServer: " + GetLocalizedString(lsUnknownServerType));
    }
    const bool throughServer = libraryKind != skUnknown && libraryKind != kind;
    if (!throughServer) libraryKind = kind;
    loadedServerKind = kind;
    loadedLibraryPath = libraryPath;
    const std::string kit = TkxFileSystemHelper::GetServerDirectory(libraryKind);
    TkxFileSystemHelper::WriteFirebirdConf(kit, false, throughServer);
    TkxFileSystemHelper::WritePluginsConf(kit);
    PointLockDirectoryAtKit(libraryKind);
    // A kit whose library will not load is reported by the first call that needs it.
    try {
        // A kit whose only library is its client for a server loads that one here too: it never stays loaded.
        const bool engine = libraryPath != TkxFileSystemHelper::GetServerClientLibraryPath(libraryKind);
        client = std::make_unique<kx::fb::Client>(libraryPath, kit, engine);
        if (throughServer) client->ReachServerAt(server->Address());
        loadError.clear();
    } catch (const std::exception& e) {
        loadError = e.what();
    }
}

void TkxMorvane::Impl::Unload() {
    if (loadedServerKind == skUnknown) return;
    CloseDatabase();
    loadedServerKind = skUnknown;
    loadedLibraryPath.clear();
    PointLockDirectoryAtKit(skUnknown);
    try {
        client.reset();
    } catch (...) {
        // Unloading is best effort: the engine is let go of either way, and the next load starts afresh.
    }
}

void TkxMorvane::Impl::CloseDatabase() {
    for (auto* transaction : {writeTransaction.get(), readTransaction.get()}) {
        try {
            if (transaction && transaction->InTransaction()) transaction->Commit();
        } catch (const std::exception&) {
            // A transaction that cannot commit is rolled back with the closing connection; the step that
            // needed its work has reported its own error already.
        }
    }
    writeTransaction.reset();
    readTransaction.reset();
    try {
        if (database) database->Close();
    } catch (const std::exception&) {
        // A connection the server has dropped is closed already; nothing else is lost.
    }
    database.reset();
}

TkxMorvane::TkxMorvane() : impl_(std::make_unique<Impl>()) { LoadIBServer(skFirebird30); }

TkxMorvane::~TkxMorvane() {
    impl_->Unload();
    impl_->server.reset();
}

TkxServerKind TkxMorvane::LoadedServerKind() const { return impl_->loadedServerKind; }

void TkxMorvane::LoadIBServer(TkxServerKind kind) {
    if (TkxFileSystemHelper::RunsAsServer(kind)) return LoadClientOfServer(kind);
    impl_->Load(kind, TkxFileSystemHelper::GetClientLibraryPath(kind));
}

void TkxMorvane::LoadIBClient(TkxServerKind kind) {
    if (TkxFileSystemHelper::RunsAsServer(kind)) return LoadClientOfServer(kind);
    impl_->Load(kind, TkxFileSystemHelper::GetServerClientLibraryPath(kind));
}

void TkxMorvane::UnloadIBServer() { impl_->Unload(); }

void TkxMorvane::LoadClientOfServer(TkxServerKind kind) {
    const bool started = !impl_->server || impl_->serverKind != kind;
    if (started) {
        StopTemporaryServer();
        impl_->server = std::make_unique<kx::LocalServer>(TkxFileSystemHelper::GetServerDirectory(kind));
        impl_->serverKind = kind;
        Message(kx::Format(kx::GetAddedText(kx::AddedText::ServerStarted),
                           {ServerName(kind), "127.0.0.1:" + std::to_string(impl_->server->Port())}));
    }
    impl_->Load(kind, TkxFileSystemHelper::GetClientLibraryPath(skFirebird30), skFirebird30);
    if (started) CheckServerIsOurs();
}

void TkxMorvane::StopTemporaryServer() {
    if (!impl_->server) return;
    impl_->Unload();
    impl_->server.reset();
    const TkxServerKind kind = std::exchange(impl_->serverKind, skUnknown);
    try {
        Message(kx::Format(kx::GetAddedText(kx::AddedText::ServerStopped), {ServerName(kind)}));
    } catch (const std::exception&) {
        // The server has stopped; only its line in the log is missing.
    }
}

// The free port may have been taken by another program before the server bound it: only the server whose
// service manager names the root this program gave it is ours.
void TkxMorvane::CheckServerIsOurs() {
    kx::fb::Service service(impl_->Client());
    service.Attach(kx::kLoginUser, TkxConfigFileManager::ReadPassword());
    const std::string root = kx::fs::IncludeTrailingSeparator(service.ServerRootDirectory());
    service.Detach();
    if (root == impl_->server->RootDirectory()) return;
    const std::string address = impl_->server->Address();
    StopTemporaryServer();
    throw std::runtime_error(kx::Format(kx::GetAddedText(kx::AddedText::ServerNotOurs), {address, root}));
}

void TkxMorvane::Connect() {
    LoadIBServer(ServerKind);
    impl_->CloseDatabase();
    auto database = std::make_unique<kx::fb::Connection>(impl_->Client());
    // The source is opened too, before it is copied: an attach must not collect its garbage. The user's
    // database triggers must not fire for the program's own work either: they may write rows.
    kx::fb::ConnectOptions options = kx::fb::UserConnectOptions(
        kx::kLoginUser, TkxConfigFileManager::ReadPassword(), ConnectionInformation.CharacterSet);
    options.noGarbageCollection = true;
    options.noDatabaseTriggers = kx::KnowsDatabaseTriggers(ServerKind);
    try {
        database->Open(databaseName_, options);
    } catch (const kx::fb::ServerError& e) {
        if (e.HasErrorCode(kNotADatabase))
            throw std::runtime_error(GetLocalizedString(lsUnknownDatabaseType));
        throw;
    }
    impl_->database = std::move(database);
    impl_->readTransaction = std::make_unique<kx::fb::Transaction>(
        *impl_->database, std::vector<std::string>{"read_committed", "rec_version", "nowait", "read"});
    impl_->writeTransaction = std::make_unique<kx::fb::Transaction>(*impl_->database);
    impl_->readTransaction->Start();
}

void TkxMorvane::Disconnect() {
    if (!IsConnected()) return;
    impl_->CloseDatabase();
    if (!keepKitLoaded_) UnloadIBServer();
}

void TkxMorvane::KeepKitLoaded(bool keep) { keepKitLoaded_ = keep; }

bool TkxMorvane::IsConnected() const { return impl_->database && impl_->database->IsOpen(); }

TkxODSVersion TkxMorvane::GetODSVersion() {
    auto& database = impl_->OpenDatabase();
    return kx::GetODSVersionByNumbers(database.OdsMajorVersion(), database.OdsMinorVersion());
}

std::string TkxMorvane::GetCharset() {
    kx::fb::Statement query(impl_->OpenDatabase(), ReadTransaction());
    // A database may name its character set by an alias ("UTF_FSS"), which other statements, the restore's
    // among them, do not take: the set's own name is looked up through the aliases the server knows.
    query.SetSQL(
        R"(SELECT COALESCE((SELECT c.rdb$character_set_name
                            FROM rdb$character_sets c
                            WHERE c.rdb$character_set_name = d.rdb$character_set_name),
                           (SELECT FIRST 1 c.rdb$character_set_name
                            FROM rdb$types t
                              JOIN rdb$character_sets c ON c.rdb$character_set_id = t.rdb$type
                            WHERE t.rdb$field_name = 'RDB$CHARACTER_SET_NAME'
                              AND t.rdb$type_name = d.rdb$character_set_name),
                           d.rdb$character_set_name) AS char_set
           FROM rdb$database d)");
    query.Execute();
    return query.Eof() ? std::string() : kx::Trim(query.FieldByName("CHAR_SET").AsText());
}

std::int32_t TkxMorvane::GetPageSize() { return impl_->OpenDatabase().PageSize(); }

std::int32_t TkxMorvane::GetNumBuffers() {
    auto& database = impl_->OpenDatabase();
    if (impl_->loadedServerKind == skFirebird30) return database.NumBuffers();
    // An old kit answers with the cache it gave its own attachment (75 pages in 2.5's embedded library): the
    // restore would keep that for good, and so small a cache trips 3.0's "page in use during flush". Only
    // what the database itself asks for is its own.
    const auto header = kx::ReadDatabaseHeader(databaseName_);
    return header && header->pageBuffers > 0 ? static_cast<std::int32_t>(header->pageBuffers)
                                             : TkxConfigFileManager::DefaultNumBuffers;
}

int TkxMorvane::GetSqlDialect() const { return impl_->OpenDatabase().Dialect(); }

void TkxMorvane::SetDatabaseName(const std::string& name) {
    databaseName_ = name.empty() ? name : kx::fs::ExpandFileName(name);
}

const std::string& TkxMorvane::DatabaseName() const { return databaseName_; }

kx::fb::Connection& TkxMorvane::Database() { return impl_->OpenDatabase(); }

kx::fb::Transaction& TkxMorvane::ReadTransaction() {
    impl_->OpenDatabase();
    return *impl_->readTransaction;
}

kx::fb::Transaction& TkxMorvane::WriteTransaction() {
    impl_->OpenDatabase();
    return *impl_->writeTransaction;
}

void TkxMorvane::Message(const std::string& text) const {
    if (OnMessage) OnMessage(kx::Format("%s: %s", {kx::LongTimeText(), text}));
}

void TkxMorvane::PlainMessage(const std::string& text) const {
    if (OnMessage) OnMessage(text);
}
