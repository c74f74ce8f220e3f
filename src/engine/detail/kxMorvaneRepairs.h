// The working parts of the data repairs, shared by the engine's operations and their benchmark: the search
// for NULL values in NOT NULL columns, the BLOB conversion, and running changes on the write transaction.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/kxMorvane_unit.h"
#include "firebird/kxFbStatement.h"

namespace kx {

/// A column declared NOT NULL, by itself or through its domain; names without their padding.
struct NotNullColumn {
    std::string Table;
    std::string Field;
};

/// Every NOT NULL column of every table (system tables included, views not), in the order the server lists
/// them. Reads on the engine's ReadTransaction.
std::vector<NotNullColumn> ReadNotNullColumns(TkxMorvane& engine);

/// Probes for NULL values on the engine's ReadTransaction and counts the table scans it runs.
class NullProbe {
public:
    explicit NullProbe(TkxMorvane& engine);

    /// Whether the column holds a NULL value: one scan of its table.
    bool ColumnHasNulls(const NotNullColumn& column);
    /// Whether any of the table's fields holds a NULL value: one scan of the table for all of them.
    bool TableHasNulls(const std::string& table, const std::vector<std::string>& fields);
    int Scans() const { return scans_; }

private:
    bool HasRow(const std::string& sql);
    std::string Name(const std::string& name) const;

    fb::Statement probe_;
    int dialect_;
    int scans_ = 0;
};

/// Answers column by column whether a NOT NULL column holds NULL values, scanning each table once for all of
/// its columns and probing single columns only in a table that has NULL values somewhere. The answers are
/// those of probing every column by itself.
class NullFinder {
public:
    NullFinder(NullProbe& probe, const std::vector<NotNullColumn>& columns);
    bool ColumnHasNulls(const NotNullColumn& column);

private:
    NullProbe& probe_;
    std::map<std::string, std::vector<std::string>> fieldsByTable_;
    std::map<std::string, bool> tableHasNulls_;
};

/// Resets to their character set's default the collations 1 and 2 of user columns that the known collations
/// ("CHARSET.COLLATION") do not name, each with a line in the log; returns those columns ("TABLE.FIELD").
std::vector<std::string> ResetUnknownCollations(TkxMorvane& engine, const std::vector<std::string>& known);
/// The BLOB conversion of the open database (the engine's ConvertBlobFields).
void ConvertBlobColumns(TkxMorvane& engine);

/// Hands the column's values that are not NULL, as stored, to `visit` one by one until it answers false.
void VisitColumnValues(int dialect, fb::Statement& query, const std::string& table, const std::string& field,
                       const std::function<bool(const std::string& bytes)>& visit);
/// Runs a changing statement on the engine's WriteTransaction, started first when it is not active, and
/// commits it when it is active afterwards. Named parameters (":name") are read only when values are given:
/// a generated text may hold a colon in a quoted name.
void ExecuteAndCommit(TkxMorvane& engine, fb::Statement& statement, const std::string& sql,
                      const std::map<std::string, std::string>& textParameters = {});
/// Rolls the engine's WriteTransaction back when it is active; a failure of the rollback itself is ignored,
/// so that the error that caused it is the one reported.
void RollbackWriteTransaction(TkxMorvane& engine) noexcept;

}  // namespace kx
