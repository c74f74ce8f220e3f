/*
 * Attaches a Connection to a database, or creates one, through the loaded client's entry points,
 * and detaches it again. Open and Create both turn ConnectOptions into their request, leave the
 * library's handle in the Impl and raise any failure through Check. Both then share OnAttached,
 * which numbers the attachment, keeps the name and character set and reads the dialect. Close
 * commits the transactions registered in the Impl before it detaches, and the information
 * accessors all go through QueryInfo on the open handle.
 */
#include "firebird/kxFbConnection.h"

#include "firebird/detail/kxFbInternal.h"
#include "firebird/kxFbError.h"

#include <optional>
#include <stdexcept>

namespace kx::fb {
namespace {

// Shared by every connection of the process; each attachment takes the next number, and a closed
// connection holds 0.
std::uint64_t lastAttachment = 0;

// A parameter block item with a one-byte length.
void AppendItem(std::string& block, char tag, const std::string& value) {
    // Each item is its tag, one length byte and the bytes, so "SYSDBA" adds the tag, 6 and six
    // characters; a value over 255 bytes cannot fit the length byte.
    if (value.size() > 255) throw std::invalid_argument("Connection parameter too long");
    block += tag;
    block += static_cast<char>(value.size());
    block += value;
}

// The block begins with its version byte; user name and password always go in, even empty, and the
// other items only when set.
std::string AttachParameters(const ConnectOptions& options) {
    std::string dpb(1, isc_dpb_version1);
    AppendItem(dpb, isc_dpb_user_name, options.userName);
    AppendItem(dpb, isc_dpb_password, options.password);
    if (!options.characterSet.empty()) AppendItem(dpb, isc_dpb_lc_ctype, options.characterSet);
    // An empty value still adds the tag and a zero length byte.
    if (options.noGarbageCollection) AppendItem(dpb, isc_dpb_no_garbage_collect, "");
    if (options.noDatabaseTriggers) AppendItem(dpb, isc_dpb_no_db_triggers, std::string(1, '\1'));
    if (!options.role.empty()) AppendItem(dpb, isc_dpb_sql_role_name, options.role);
    return dpb;
}

// Doubles each single quote, so O'Neil becomes 'O''Neil'.
std::string QuotedLiteral(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// A character set name goes into CREATE DATABASE as a word; anything else could change the statement.
const std::string& CheckedCharsetName(const std::string& name) {
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            throw std::invalid_argument("Invalid character set name: " + name);
        }
    }
    return name;
}

// With database "a.fdb", user "u", password "p", page size 8192 and no character sets, this gives
// CREATE DATABASE 'a.fdb' USER 'u' PASSWORD 'p' PAGE_SIZE 8192.
std::string CreateDatabaseSql(const std::string& database, const ConnectOptions& options, int pageSize,
                              const std::string& defaultCharacterSet) {
    std::string sql = "CREATE DATABASE " + QuotedLiteral(database) + " USER " +
                      QuotedLiteral(options.userName) + " PASSWORD " + QuotedLiteral(options.password);
    if (pageSize > 0) sql += " PAGE_SIZE " + std::to_string(pageSize);
    if (!options.characterSet.empty()) {
        sql += " SET NAMES " + QuotedLiteral(CheckedCharsetName(options.characterSet));
    }
    if (!defaultCharacterSet.empty()) {
        // This name goes in unquoted, which is why it passes CheckedCharsetName first.
        sql += " DEFAULT CHARACTER SET " + CheckedCharsetName(defaultCharacterSet);
    }
    return sql;
}

// Asks the attachment for a single item into a 64-byte answer; OnAttached takes an empty result as
// the item's absence.
std::optional<long> QueryInfo(Connection::Impl& impl, char item) {
    const Api& api = impl.client.GetApi();
    const char request[] = {item, isc_info_end};
    char answer[64];
    Status status;
    // OpenHandle throws before the call when the connection is not open.
    api.database_info(status.vector, impl.OpenHandle(), sizeof request, request, sizeof answer, answer);
    Check(api, status, &impl.charset);
    return ReadInfoInteger(answer, sizeof answer, item);
}

}  // namespace

ConnectOptions UserConnectOptions(std::string userName, std::string password, std::string characterSet) {
    ConnectOptions options;
    options.userName = std::move(userName);
    options.password = std::move(password);
    options.characterSet = std::move(characterSet);
    return options;
}

isc_db_handle* Connection::Impl::OpenHandle() {
    // Callers reach the handle only while attached, so no library call runs on a stale or zero
    // handle.
    if (!IsOpen()) throw std::runtime_error("Database not open");
    return &handle;
}

Connection::Connection(Client& client) : impl_(std::make_unique<Impl>(client)) {}

Connection::~Connection() {
    try {
        Close();
    } catch (const std::exception&) {
        // A destructor cannot report; the attachment goes with the library's shutdown.
    }
}

void Connection::Open(const std::string& database, const ConnectOptions& options) {
    if (IsOpen()) throw std::runtime_error("Database already open: " + impl_->database);
    const Api& api = impl_->client.GetApi();
    const std::string dpb = AttachParameters(options);
    Status status;
    // The library takes a zero handle as the place to put a new attachment.
    impl_->handle = 0;
    const std::string reference = impl_->client.Reference(database);
    api.attach_database(status.vector, 0, reference.c_str(), &impl_->handle, static_cast<short>(dpb.size()),
                        dpb.data());
    Check(api, status);
    OnAttached(database, options);
}

void Connection::OnAttached(const std::string& database, const ConnectOptions& options) {
    // Pre-increment, so the first attachment is numbered 1 and 0 stays free for closed.
    impl_->attachment = ++lastAttachment;
    impl_->database = database;
    impl_->charset = Charset(options.characterSet);
    // Databases from before SQL dialects (and servers that do not know the item) are dialect 1.
    impl_->dialect = static_cast<int>(QueryInfo(*impl_, isc_info_db_sql_dialect).value_or(1));
}

void Connection::Create(const std::string& database, const ConnectOptions& options, int pageSize,
                        const std::string& defaultCharacterSet) {
    if (IsOpen()) throw std::runtime_error("Database already open: " + impl_->database);
    const Api& api = impl_->client.GetApi();
    const std::string sql = CreateDatabaseSql(database, options, pageSize, defaultCharacterSet);
    Status status;
    // No attach call follows: CREATE DATABASE, run with a zero database handle and no transaction,
    // fills the handle with the new attachment.
    impl_->handle = 0;
    isc_tr_handle noTransaction = 0;
    api.dsql_execute_immediate(status.vector, &impl_->handle, &noTransaction, 0, sql.c_str(), SQL_DIALECT_V6,
                               nullptr);
    Check(api, status);
    OnAttached(database, options);
}

void Connection::Close() {
    if (!IsOpen()) {
        // Either never opened, or the library's shutdown has closed it already.
        impl_->handle = 0;
        impl_->attachment = 0;
        return;
    }
    // The server refuses to detach under an active transaction, so closing ends them with a commit.
    for (Transaction* transaction : impl_->transactions) {
        // A commit that throws leaves the detach undone and the connection open.
        if (transaction->InTransaction()) transaction->Commit();
    }
    const Api& api = impl_->client.GetApi();
    Status status;
    api.detach_database(status.vector, &impl_->handle);
    Check(api, status, &impl_->charset);
    // Reached only after Check, so a refused detach keeps the handle and attachment number as they
    // were.
    impl_->handle = 0;
    impl_->attachment = 0;
}

bool Connection::IsOpen() const { return impl_->IsOpen(); }

Client& Connection::GetClient() const { return impl_->client; }

const std::string& Connection::DatabaseName() const { return impl_->database; }

const Charset& Connection::GetCharset() const { return impl_->charset; }

int Connection::Dialect() const { return impl_->dialect; }

void Connection::SetDialect(int dialect) {
    // Any other value is refused before the dialect changes.
    if (dialect != 1 && dialect != 3) throw std::invalid_argument("SQL dialect must be 1 or 3");
    impl_->dialect = dialect;
}

long Connection::InfoInteger(char item) const {
    const auto value = QueryInfo(*impl_, item);
    // An item absent from the answer becomes a std::runtime_error naming its number; a failed
    // query has already thrown ServerError.
    if (!value) {
        throw std::runtime_error("The server did not answer the database information item " +
                                 std::to_string(static_cast<int>(item)));
    }
    return *value;
}

int Connection::OdsMajorVersion() const { return static_cast<int>(InfoInteger(isc_info_ods_version)); }

int Connection::OdsMinorVersion() const { return static_cast<int>(InfoInteger(isc_info_ods_minor_version)); }

int Connection::PageSize() const { return static_cast<int>(InfoInteger(isc_info_page_size)); }

int Connection::NumBuffers() const { return static_cast<int>(InfoInteger(isc_info_num_buffers)); }

}  // namespace kx::fb
