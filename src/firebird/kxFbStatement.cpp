/*
 * Drives one DSQL statement on a connection and transaction. SetSQL stores the text and, when
 * parameter checking is on, the parameter names parsed from it. Prepare allocates a handle,
 * prepares the text and describes the output and input descriptors. Execute binds the stored
 * parameter values and runs the statement, opening a cursor for queries; Next and Close then move
 * through that cursor and close it. Impl records the attachment its handle was allocated on, so
 * after a reconnect the handle counts as invalid and Execute prepares again.
 */
#include "firebird/kxFbStatement.h"

#include "base/kxText.h"
#include "firebird/detail/kxFbBlob.h"
#include "firebird/detail/kxFbStatementImpl.h"
#include "firebird/kxFbParams.h"
#include "firebird/kxFbTransaction.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kx::fb {
namespace {

bool IsTextType(int type) { return type == SQL_TEXT || type == SQL_VARYING; }

// Character set id of OCTETS, for raw bytes given to a column that is not text.
constexpr ISC_SHORT kBinaryCharset = 1;
// Character set id of NONE.
constexpr ISC_SHORT kNoCharset = 0;

}  // namespace

bool Statement::Impl::HandleValid() const {
    // A nonzero handle from an earlier attachment fails this check, so a reconnect invalidates
    // every statement.
    return handle != 0 && attachment == connection.GetImpl().attachment && connection.IsOpen();
}

void Statement::Impl::Allocate() {
    if (HandleValid()) return;
    const Api& api = GetApi();
    Status status;
    // The allocate call fills a zero handle; a stale handle from an earlier attachment is simply
    // forgotten.
    handle = 0;
    api.dsql_allocate_statement(status.vector, connection.GetImpl().OpenHandle(), &handle);
    CheckStatus(status);
    attachment = connection.GetImpl().attachment;
}

void Statement::Impl::Free() {
    if (HandleValid()) {
        Status ignored;
        // Errors are ignored because the destructor also calls this. DSQL_drop releases the handle
        // itself, not just the cursor.
        GetApi().dsql_free_statement(ignored.vector, &handle, DSQL_drop);
    }
    handle = 0;
    attachment = 0;
    prepared = false;
    cursorOpen = false;
    onRow = false;
}

void Statement::Impl::DescribeOutput() {
    // dsql_prepare has already filled the output descriptor. Only when it had too few entries is
    // the descriptor grown to the reported count and described again.
    if (output.TooSmall()) {
        const int count = output.Count();
        output.Resize(count);
        Status status;
        GetApi().dsql_describe(status.vector, &handle, SQLDA_VERSION1, output.Get());
        CheckStatus(status);
    }
    fieldNames.clear();
    for (int i = 0; i < output.Count(); ++i) {
        const XSQLVAR& var = output.Var(i);
        fieldNames.emplace_back(var.aliasname, static_cast<std::size_t>(var.aliasname_length));
    }
    // Buffers are allocated after describing because their sizes follow the described types and
    // lengths.
    output.AllocateBuffers();
}

void Statement::Impl::DescribeInput() {
    const Api& api = GetApi();
    Status status;
    api.dsql_describe_bind(status.vector, &handle, SQLDA_VERSION1, input.Get());
    CheckStatus(status);
    if (input.TooSmall()) {
        input.Resize(input.Count());
        api.dsql_describe_bind(status.vector, &handle, SQLDA_VERSION1, input.Get());
        CheckStatus(status);
    }
    input.AllocateBuffers();
    // BindValue overwrites type, length and data pointer in input on every execution, so this copy
    // keeps what the server asked for and lets each run start again from it.
    describedInput.assign(&input.Var(0), &input.Var(0) + input.Count());
    // A mismatch means the parsed markers and the server's parameters disagree: for example, 2
    // parsed names against 3 described parameters throws.
    if (paramCheck && static_cast<int>(names.size()) != input.Count()) {
        throw std::runtime_error("The statement takes " + std::to_string(input.Count()) +
                                 " parameters, its text marks " + std::to_string(names.size()));
    }
}

int Statement::Impl::QueryStatementType() {
    const char request[] = {isc_info_sql_stmt_type, isc_info_end};
    char answer[16];
    Status status;
    GetApi().dsql_sql_info(status.vector, &handle, sizeof request, request, sizeof answer, answer);
    CheckStatus(status);
    // A missing answer gives 0, which Execute runs like a statement without a cursor.
    return static_cast<int>(ReadInfoInteger(answer, sizeof answer, isc_info_sql_stmt_type).value_or(0));
}

void Statement::Impl::Bind() {
    const auto count = static_cast<std::size_t>(input.Count());
    // Fewer values than parameters is allowed; the rest are bound as the default ParamValue, which
    // is the same value SetNull stores.
    if (values.size() > count) {
        throw std::invalid_argument("The statement takes only " + std::to_string(count) + " parameters");
    }
    // This storage is fresh for each run. BindText points sqldata into these strings, so they must
    // stay alive until the execute call.
    inputBytes.assign(count, {});
    for (std::size_t i = 0; i < count; ++i) {
        BindValue(static_cast<int>(i), i < values.size() ? values[i] : ParamValue{});
    }
}

void Statement::Impl::BindValue(int index, const ParamValue& value) {
    const XSQLVAR& described = describedInput[index];
    XSQLVAR& var = input.Var(index);
    var = described;  // the type the server asked for, and the variable's own buffer
    // Marking the variable nullable makes the server read the indicator, which defaults to not
    // NULL.
    var.sqltype |= 1;
    *var.sqlind = 0;
    const int type = BaseType(described);
    switch (value.kind) {
        case ParamValue::Kind::Null:
            *var.sqlind = -1;
            break;
        case ParamValue::Kind::Text:
        case ParamValue::Kind::Bytes: {
            const bool text = value.kind == ParamValue::Kind::Text;
            std::string bytes = text ? connection.GetCharset().FromUtf8(value.bytes) : value.bytes;
            // Text or bytes for a BLOB column are written as a new BLOB in the current
            // transaction, and only its identifier goes into the buffer.
            if (type == SQL_BLOB) {
                BlobId(var) = WriteBlob(Blobs(), bytes);
            } else {
                // A text column keeps its own character set. For other columns the server converts
                // the value, which is sent as NONE when it came as UTF-8 text and as OCTETS when
                // it came as raw bytes.
                const ISC_SHORT charset = IsTextType(type) ? described.sqlsubtype
                                          : text           ? kNoCharset
                                                           : kBinaryCharset;
                BindText(var, inputBytes[index], std::move(bytes), charset);
            }
            break;
        }
        case ParamValue::Kind::Integer:
            // Integers and doubles go as their own type and the server converts them to the
            // described one. The buffer from AllocateBuffers always holds at least 8 bytes, so the
            // value fits.
            var.sqltype = SQL_INT64 | 1;
            var.sqlscale = 0;
            var.sqllen = sizeof(ISC_INT64);
            std::memcpy(var.sqldata, &value.integer, sizeof(ISC_INT64));
            break;
        case ParamValue::Kind::Double:
            var.sqltype = SQL_DOUBLE | 1;
            var.sqlscale = 0;
            var.sqllen = sizeof(double);
            std::memcpy(var.sqldata, &value.real, sizeof(double));
            break;
    }
}

void Statement::Impl::BindText(XSQLVAR& var, std::string& storage, std::string bytes, ISC_SHORT charset) {
    // sqllen is a signed 16-bit length, which caps a single text parameter at 32767 bytes.
    if (bytes.size() > 32767) throw std::invalid_argument("Parameter text longer than 32767 bytes");
    storage = std::move(bytes);
    var.sqltype = SQL_TEXT | 1;
    var.sqlsubtype = charset;
    var.sqlscale = 0;
    var.sqllen = static_cast<ISC_SHORT>(storage.size());
    // The data lives in storage rather than the variable's own buffer, so its length may differ
    // from what the server described.
    var.sqldata = storage.data();
}

void Statement::Impl::Fetch() {
    const Api& api = GetApi();
    Status status;
    const ISC_STATUS result = api.dsql_fetch(status.vector, &handle, SQLDA_VERSION1, output.Get());
    // 100 is the end of the rows, not an error.
    if (result == 100) {
        onRow = false;
        return;
    }
    CheckStatus(status);
    onRow = true;
}

void Statement::Impl::RequireRow() const {
    if (!onRow) throw std::runtime_error("No current row");
}

BlobContext Statement::Impl::Blobs() const {
    // ActiveHandle throws when the transaction is not active, so reading or writing any BLOB needs
    // one.
    return {GetApi(), connection.GetImpl().OpenHandle(), transaction.GetImpl().ActiveHandle(),
            connection.GetCharset()};
}

std::string Statement::Impl::ReadBlobColumn(int index) const {
    return ReadBlob(Blobs(), BlobId(Column(index)));
}

Statement::Statement(Connection& connection, Transaction& transaction)
    : impl_(std::make_unique<Impl>(connection, transaction)) {}

Statement::~Statement() { impl_->Free(); }

bool Statement::ParamCheck() const { return impl_->paramCheck; }

void Statement::SetParamCheck(bool parse) { impl_->paramCheck = parse; }

void Statement::SetSQL(std::string_view sql) {
    Close();
    Impl& s = *impl_;
    s.prepared = false;
    s.values.clear();
    s.sql = std::string(sql);
    if (s.paramCheck) {
        // Named markers are rewritten as positional ones, and names holds one entry per position.
        ParsedSql parsed = ParseNamedParameters(sql);
        s.textToSend = std::move(parsed.text);
        s.names = std::move(parsed.names);
    } else {
        s.textToSend = s.sql;
        s.names.clear();
    }
}

const std::string& Statement::SQL() const { return impl_->sql; }

void Statement::Prepare() {
    Impl& s = *impl_;
    // The transaction handle is fetched first, so an inactive transaction throws before the
    // statement is touched.
    isc_tr_handle* transaction = s.transaction.GetImpl().ActiveHandle();
    Close();
    s.prepared = false;
    s.Allocate();
    const Api& api = s.GetApi();
    // The text is sent in the connection's character set rather than as UTF-8.
    const std::string text = s.connection.GetCharset().FromUtf8(s.textToSend);
    Status status;
    api.dsql_prepare(status.vector, transaction, &s.handle, 0, text.c_str(),
                     static_cast<unsigned short>(s.connection.Dialect()), s.output.Get());
    s.CheckStatus(status);
    s.DescribeOutput();
    s.DescribeInput();
    // The type is asked for after describing, so that Execute can tell queries, which need a
    // cursor, from other statements.
    s.statementType = s.QueryStatementType();
    s.prepared = true;
}

void Statement::Execute() {
    Impl& s = *impl_;
    isc_tr_handle* transaction = s.transaction.GetImpl().ActiveHandle();
    // This also prepares again when a reconnect has invalidated the handle.
    if (!s.prepared || !s.HandleValid()) Prepare();
    Close();
    s.Bind();
    // With no parameters, the execute call gets no input descriptor.
    XSQLDA* parameters = s.input.Count() > 0 ? s.input.Get() : nullptr;
    const Api& api = s.GetApi();
    Status status;
    if (s.statementType == isc_info_sql_stmt_select || s.statementType == isc_info_sql_stmt_select_for_upd) {
        api.dsql_execute(status.vector, transaction, &s.handle, SQLDA_VERSION1, parameters);
        s.CheckStatus(status);
        s.cursorOpen = true;
        // Execute stands on the first row, or on Eof when the query returns none.
        s.Fetch();
    } else if (s.output.Count() > 0) {
        api.dsql_execute2(status.vector, transaction, &s.handle, SQLDA_VERSION1, parameters, s.output.Get());
        s.CheckStatus(status);
        // The single output row arrives with the execute call. cursorOpen stays false, so Next
        // reports the end without fetching.
        s.onRow = true;
    } else {
        api.dsql_execute(status.vector, transaction, &s.handle, SQLDA_VERSION1, parameters);
        s.CheckStatus(status);
    }
}

bool Statement::Eof() const { return !impl_->onRow; }

bool Statement::Next() {
    Impl& s = *impl_;
    // Without a cursor, or once past the last row, nothing is fetched and Eof stays set.
    if (!s.cursorOpen || !s.onRow) {
        s.onRow = false;
        return false;
    }
    s.Fetch();
    return s.onRow;
}

void Statement::Close() {
    Impl& s = *impl_;
    if (s.cursorOpen && s.HandleValid()) {
        // A commit closes the cursor already; closing it again is refused, and that is no error here.
        Status ignored;
        // DSQL_close ends the cursor but keeps the prepared statement, unlike the DSQL_drop in
        // Free.
        s.GetApi().dsql_free_statement(ignored.vector, &s.handle, DSQL_close);
    }
    s.cursorOpen = false;
    s.onRow = false;
}

std::int64_t Statement::RowsAffected() const {
    Impl& s = *impl_;
    if (!s.prepared || !s.HandleValid()) return 0;
    const char request[] = {isc_info_sql_records, isc_info_end};
    char answer[64];
    Status status;
    s.GetApi().dsql_sql_info(status.vector, &s.handle, sizeof request, request, sizeof answer, answer);
    s.CheckStatus(status);
    // The answer is a tag, a 2-byte length and then the count items; any other first tag means
    // there are no counts.
    if (answer[0] != isc_info_sql_records) return 0;
    const auto length = static_cast<std::uint16_t>(PortableInteger(answer + 1, 2));
    const char* counts = answer + 3;
    // The length is capped to the bytes after the 3-byte header, so the search never reads past
    // the answer buffer.
    const std::size_t size = std::min<std::size_t>(length, sizeof answer - 3);
    std::int64_t rows = 0;
    for (const char item :
         {isc_info_req_insert_count, isc_info_req_update_count, isc_info_req_delete_count}) {
        // Inserted, updated and deleted rows are added together, and a missing item counts as 0.
        rows += ReadInfoInteger(counts, size, item).value_or(0);
    }
    return rows;
}

int Statement::FieldCount() const { return impl_->prepared ? impl_->output.Count() : 0; }

FieldRef Statement::Field(int index) const {
    if (index < 0 || index >= FieldCount()) throw std::out_of_range("No column " + std::to_string(index));
    return FieldRef(*this, index);
}

FieldRef Statement::FieldByName(std::string_view name) const {
    for (int i = 0; i < FieldCount(); ++i) {
        // When names repeat, the first matching column wins.
        if (SameTextAscii(impl_->fieldNames[i], name)) return FieldRef(*this, i);
    }
    throw std::invalid_argument("Field " + std::string(name) + " not found");
}

ParamRef Statement::ParamByName(std::string_view name) {
    std::vector<int> positions;
    for (std::size_t i = 0; i < impl_->names.size(); ++i) {
        // Unnamed entries never match. A name used twice, such as ":id" at positions 0 and 2,
        // yields both positions, so one call sets both.
        if (!impl_->names[i].empty() && SameTextAscii(impl_->names[i], name)) {
            positions.push_back(static_cast<int>(i));
        }
    }
    if (positions.empty()) throw std::invalid_argument("Parameter " + std::string(name) + " not found");
    return ParamRef(*this, std::move(positions));
}

ParamRef Statement::Param(int index) {
    // Without parsing there are no names to check against; a value past the described count is
    // rejected later by Bind at Execute.
    if (index < 0 || (impl_->paramCheck && index >= static_cast<int>(impl_->names.size()))) {
        throw std::out_of_range("No parameter " + std::to_string(index));
    }
    return ParamRef(*this, {index});
}

void ExecuteInOwnTransaction(Transaction& transaction, std::string_view sql) {
    InOwnTransaction(transaction, [&transaction, sql] {
        Statement statement(transaction.GetConnection(), transaction);
        // Parsing is off so that colons in procedure code reach the server unchanged.
        statement.SetParamCheck(false);
        statement.SetSQL(sql);
        statement.Execute();
    });
}

void ExecuteInOwnTransaction(Connection& connection, std::string_view sql) {
    // The transaction lives only for this call; InOwnTransaction commits it or rolls it back
    // before it is destroyed.
    Transaction transaction(connection);
    ExecuteInOwnTransaction(transaction, sql);
}

}  // namespace kx::fb
