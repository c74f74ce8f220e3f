// The data check of the work copy after its sweep: NULL values in NOT NULL columns, which the restore would
// refuse, and the reset of two collation identifiers.
#include "engine/detail/kxMorvaneRepairs.h"

#include <stdexcept>

#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxText.h"
#include "engine/kxUserInteraction.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"

namespace {

constexpr const char* kNotNullColumnsSql =
    R"(SELECT r.rdb$relation_name rn, r.rdb$field_name rf
       FROM rdb$relation_fields r
         JOIN rdb$fields f ON (r.rdb$field_source = f.rdb$field_name)
       WHERE ((r.rdb$null_flag = 1) OR (f.rdb$null_flag = 1)) AND (r.rdb$view_context IS NULL))";

// Logs every column with NULL values; the first one asks whether to go on. True when any was found.
bool ReportNullValues(TkxMorvane& engine) {
    const std::vector<kx::NotNullColumn> columns = kx::ReadNotNullColumns(engine);
    kx::NullProbe probe(engine);
    kx::NullFinder finder(probe, columns);
    bool found = false;
    for (const kx::NotNullColumn& column : columns) {
        if (!finder.ColumnHasNulls(column)) continue;
        const std::string text =
            kx::Format(GetLocalizedString(lsDatabaseNULLCheckMessage), {column.Field, column.Table});
        engine.PlainMessage(text);
        if (found) continue;
        found = true;
        if (!kx::CurrentUserInteraction().AskYesNo(text + "\r\n" +
                                                   GetLocalizedString(lsContinueCheckingQuestion))) {
            throw EkxInterruptConvertProcess(GetLocalizedString(lsDatabaseNULLCheckProcessError));
        }
    }
    return found;
}

// Only the older kits: Firebird 3.0 refuses every write to a system table, and a structure it made holds no
// collation it lacks.
void ResetCollations(TkxMorvane& engine) {
    if (engine.ServerKind >= skFirebird30) return;
    engine.ResetCollationColumns = kx::ResetUnknownCollations(engine, engine.Firebird30Collations);
}

}  // namespace

namespace kx {

std::vector<NotNullColumn> ReadNotNullColumns(TkxMorvane& engine) {
    fb::Statement list(engine.Database(), engine.ReadTransaction());
    list.SetSQL(kNotNullColumnsSql);
    std::vector<NotNullColumn> columns;
    for (list.Execute(); !list.Eof(); list.Next()) {
        columns.push_back(
            {StoredName(list.FieldByName("RN").AsText()), StoredName(list.FieldByName("RF").AsText())});
    }
    return columns;
}

NullProbe::NullProbe(TkxMorvane& engine)
    : probe_(engine.Database(), engine.ReadTransaction()), dialect_(engine.GetSqlDialect()) {
    // Generated texts carry no parameters; a colon in a quoted name must stay as it is.
    probe_.SetParamCheck(false);
}

bool NullProbe::ColumnHasNulls(const NotNullColumn& column) {
    return HasRow(Format("SELECT * FROM %s WHERE %s IS NULL", {Name(column.Table), Name(column.Field)}));
}

bool NullProbe::TableHasNulls(const std::string& table, const std::vector<std::string>& fields) {
    std::string condition;
    for (const std::string& field : fields) {
        condition += (condition.empty() ? "" : " OR ") + Name(field) + " IS NULL";
    }
    return HasRow(Format("SELECT * FROM %s WHERE %s", {Name(table), condition}));
}

bool NullProbe::HasRow(const std::string& sql) {
    probe_.Close();
    probe_.SetSQL(sql);
    ++scans_;
    probe_.Execute();
    const bool hasRow = !probe_.Eof();
    probe_.Close();
    return hasRow;
}

std::string NullProbe::Name(const std::string& name) const { return QuoteIdentifier(name, dialect_); }

NullFinder::NullFinder(NullProbe& probe, const std::vector<NotNullColumn>& columns) : probe_(probe) {
    for (const NotNullColumn& column : columns) fieldsByTable_[column.Table].push_back(column.Field);
}

bool NullFinder::ColumnHasNulls(const NotNullColumn& column) {
    const std::vector<std::string>& fields = fieldsByTable_.at(column.Table);
    const auto [known, isNew] = tableHasNulls_.try_emplace(column.Table, false);
    if (isNew) known->second = probe_.TableHasNulls(column.Table, fields);
    if (!known->second) return false;
    // The table's scan has answered for its only column already.
    return fields.size() == 1 || probe_.ColumnHasNulls(column);
}

void VisitColumnValues(int dialect, fb::Statement& query, const std::string& table, const std::string& field,
                       const std::function<bool(const std::string& bytes)>& visit) {
    const std::string column = QuoteIdentifier(field, dialect);
    query.SetSQL("SELECT " + column + " AS CONTENT FROM " + QuoteIdentifier(table, dialect) + " WHERE " +
                 column + " IS NOT NULL");
    query.Execute();
    while (!query.Eof() && visit(query.FieldByName("CONTENT").AsBytes())) query.Next();
    query.Close();
}

void ExecuteAndCommit(TkxMorvane& engine, fb::Statement& statement, const std::string& sql,
                      const std::map<std::string, std::string>& textParameters) {
    fb::Transaction& transaction = engine.WriteTransaction();
    if (!transaction.InTransaction()) transaction.Start();
    statement.SetParamCheck(!textParameters.empty());
    statement.SetSQL(sql);
    for (const auto& [name, value] : textParameters) statement.ParamByName(name).SetText(value);
    statement.Execute();
    if (transaction.InTransaction()) transaction.Commit();
}

void RollbackWriteTransaction(TkxMorvane& engine) noexcept {
    try {
        fb::Transaction& transaction = engine.WriteTransaction();
        if (transaction.InTransaction()) transaction.Rollback();
    } catch (const std::exception&) {
        // The connection may be gone already; nothing is left to roll back then.
    }
}

}  // namespace kx

void TkxMorvane::CheckDatabaseData() {
    Connect();
    // Unloads the kit too, unless the caller keeps it for the steps that follow.
    const kx::ConnectionScope disconnect(*this);
    try {
        Message(GetLocalizedString(lsDatabaseNULLCheckProcess));
        const bool found = ReportNullValues(*this);
        ResetCollations(*this);
        Disconnect();
        if (found) throw EkxInterruptConvertProcess(GetLocalizedString(lsDatabaseNULLCheckProcessError));
    } catch (const EkxInterruptConvertProcess&) {
        throw;
    } catch (const std::exception& e) {
        throw std::runtime_error(
            kx::Format("%s%s%s", {GetLocalizedString(lsDatabaseNULLCheckProcessError), "\r\n  ", e.what()}));
    }
}
