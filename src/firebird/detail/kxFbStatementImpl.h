// The state behind a statement, shared by the statement's own source files only.
#pragma once

#include "firebird/detail/kxFbBlob.h"
#include "firebird/detail/kxFbInternal.h"
#include "firebird/detail/kxFbSqlda.h"
#include "firebird/kxFbStatement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kx::fb {

/// A value set for one parameter position.
struct ParamValue {
    enum class Kind { Null, Text, Integer, Double, Bytes };
    Kind kind = Kind::Null;
    std::string bytes;  // text in UTF-8, or raw bytes
    std::int64_t integer = 0;
    double real = 0;
};

struct Statement::Impl {
    Impl(Connection& database, Transaction& owner) : connection(database), transaction(owner) {}

    /// Whether the handle belongs to the attachment that is open now.
    bool HandleValid() const;
    const Api& GetApi() const { return connection.GetClient().GetApi(); }
    void CheckStatus(const Status& status) const { Check(GetApi(), status, &connection.GetCharset()); }
    void Allocate();
    /// Drops the handle; errors are swallowed.
    void Free();
    void DescribeInput();
    void DescribeOutput();
    int QueryStatementType();
    /// Fills the parameter area from the values set.
    void Bind();
    void BindValue(int index, const ParamValue& value);
    void BindText(XSQLVAR& var, std::string& storage, std::string bytes, ISC_SHORT charset);
    void Fetch();
    void RequireRow() const;
    const XSQLVAR& Column(int index) const { return output.Var(index); }
    BlobContext Blobs() const;
    std::string ReadBlobColumn(int index) const;

    Connection& connection;
    Transaction& transaction;
    bool paramCheck = true;
    std::string sql;
    /// The text the server gets, in UTF-8: with parameter names replaced when parsing is on.
    std::string textToSend;
    std::vector<std::string> names;
    isc_stmt_handle handle = 0;
    std::uint64_t attachment = 0;
    bool prepared = false;
    int statementType = 0;
    Sqlda input;
    Sqlda output;
    /// The parameter variables as described, with their own buffers; a bind starts from them.
    std::vector<XSQLVAR> describedInput;
    std::vector<ParamValue> values;
    /// Text parameter bytes in the connection character set, alive until the statement has run.
    std::vector<std::string> inputBytes;
    std::vector<std::string> fieldNames;
    bool cursorOpen = false;
    bool onRow = false;
};

}  // namespace kx::fb
