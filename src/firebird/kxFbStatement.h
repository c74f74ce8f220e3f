// An SQL statement with input parameters and a result row, on one connection and transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx::fb {

class Connection;
class Transaction;
class Statement;
struct ParamValue;

/// Sets one parameter, or every parameter of one name. Text is UTF-8 and goes to the server in the connection
/// character set; bytes go unchanged. A BLOB parameter takes either, an integer parameter takes text too: the
/// server converts. A parameter never set is NULL.
class ParamRef {
public:
    void SetText(std::string_view text) const;
    void SetInteger(std::int64_t value) const;
    void SetDouble(double value) const;
    void SetBytes(std::string_view bytes) const;
    void SetNull() const;

private:
    friend class Statement;
    ParamRef(Statement& statement, std::vector<int> positions);
    void Set(const ParamValue& value) const;

    Statement& statement_;
    std::vector<int> positions_;
};

/// One column of the current row. NULL reads as an empty text, 0 and no bytes. Text is UTF-8 from the
/// connection character set; a scaled number reads as its decimal text ("12.50"); dates and times read as
/// "2024-05-01", "13:45:00.0000" and "2024-05-01 13:45:00.0000"; a boolean as "TRUE" or "FALSE"; a BLOB
/// as its content.
class FieldRef {
public:
    const std::string& Name() const;
    bool IsNull() const;
    std::string AsText() const;
    /// The value as a whole number: a scaled number rounded, text parsed; throws std::runtime_error when the
    /// text is not a number.
    std::int64_t AsInteger() const;
    double AsDouble() const;
    /// The raw bytes of a text, binary or BLOB column; a number's decimal text.
    std::string AsBytes() const;

private:
    friend class Statement;
    FieldRef(const Statement& statement, int index) : statement_(statement), index_(index) {}

    const Statement& statement_;
    int index_;
};

/// A DSQL statement. With parameter parsing on (the default), names such as ":rel_name" become positional
/// parameters addressed by name (without regard to case); with it off the text goes to the server unchanged,
/// so that a colon in procedure code stays, and parameters are addressed by position only. Statements run in
/// the connection's dialect. The connection and transaction must outlive the statement.
class Statement {
public:
    Statement(Connection& connection, Transaction& transaction);
    /// Closes and frees the statement; errors are swallowed.
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ParamCheck() const;
    /// Takes effect from the next SetSQL.
    void SetParamCheck(bool parse);
    /// Sets the text (UTF-8); closes the statement and drops parameter values and the prepared form.
    void SetSQL(std::string_view sql);
    const std::string& SQL() const;

    /// Prepares the text now (Execute does it when needed); the transaction must be active.
    void Prepare();
    /// Every parameter of this name; throws std::invalid_argument when the text has none of it.
    ParamRef ParamByName(std::string_view name);
    /// The parameter at a position counted from 0.
    ParamRef Param(int index);

    /// Runs the statement. A query opens its cursor and stands on its first row (Eof when there is none); an
    /// EXECUTE PROCEDURE with output stands on its one row. The transaction must be active.
    void Execute();
    /// Whether a query has no current row: before Execute, past its last row, or for statements without rows.
    bool Eof() const;
    /// Moves to the next row; false (and Eof) at the end.
    bool Next();
    /// Closes an open cursor; keeps the prepared form and parameter values.
    void Close();
    /// Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t RowsAffected() const;

    int FieldCount() const;
    FieldRef Field(int index) const;
    /// A column by its name or alias, without regard to case; throws std::invalid_argument when unknown.
    FieldRef FieldByName(std::string_view name) const;

private:
    friend class ParamRef;
    friend class FieldRef;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

/// Runs one statement in a transaction of its own (InOwnTransaction), committed at once, rolled back when it
/// fails. The text goes to the server as it is: a colon in procedure code is no parameter.
void ExecuteInOwnTransaction(Transaction& transaction, std::string_view sql);
/// The same in a new transaction with the server's default parameters.
void ExecuteInOwnTransaction(Connection& connection, std::string_view sql);

}  // namespace kx::fb
