// The editor's life, its statements and transaction, the object lists and the statements that change objects.
#include "metadata/kxMetadataEditor_unit.h"

#include <exception>
#include <stdexcept>

#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbStatement.h"
#include "firebird/kxFbTransaction.h"
#include "firebird/kxSqlNames.h"
#include "metadata/detail/kxMetadataEditorImpl.h"

namespace kx::metadata {

CloseOnExit::~CloseOnExit() {
    try {
        statement_.Close();
    } catch (const std::exception&) {
        // Closing is best effort; the error that left the scope is the one to pass on.
    }
}

std::string TrimmedField(const fb::Statement& statement, const char* column) {
    return Trim(statement.FieldByName(column).AsText());
}

std::string NotFoundMessage(const std::string& message, const std::string& name) {
    return message + " \"" + name + "\" not found";
}

}  // namespace kx::metadata

using kx::metadata::CloseOnExit;
using kx::metadata::TrimmedField;

namespace {

kx::fb::Connection& RequireDatabase(kx::fb::Connection* database, kx::fb::Transaction* defaultTransaction) {
    if (database == nullptr || !database->IsOpen() || defaultTransaction == nullptr) {
        throw std::runtime_error("Object TkxMetadataEditor needs database");
    }
    return *database;
}

}  // namespace

TkxMetadataEditor::TkxMetadataEditor(kx::fb::Connection* database, kx::fb::Transaction* defaultTransaction,
                                     TkxServerKind serverKind)
    : Database(RequireDatabase(database, defaultTransaction)),
      DefaultTransaction(*defaultTransaction),
      ServerKind(serverKind),
      Transaction(std::make_unique<kx::fb::Transaction>(
          Database, std::vector<std::string>{"read_committed", "rec_version", "nowait"})),
      ReadSQL(std::make_unique<kx::fb::Statement>(Database, DefaultTransaction)),
      WriteSQL(std::make_unique<kx::fb::Statement>(Database, *Transaction)) {
    WriteSQL->SetParamCheck(false);
}

// The members go in reverse order: the statements before the transaction they run in.
TkxMetadataEditor::~TkxMetadataEditor() = default;

std::string TkxMetadataEditor::StandaloneProcedureCondition(const char* join, const char* alias) const {
    return ServerKind == skFirebird30 ? kx::Format(" %s %srdb$package_name IS NULL ", {join, alias}) : "";
}

int TkxMetadataEditor::Dialect() const { return Database.Dialect(); }

bool TkxMetadataEditor::HasSystemColumn(const std::string& table, const std::string& column) {
    const std::string key = table + "." + column;
    if (const auto known = systemColumns_.find(key); known != systemColumns_.end()) return known->second;
    kx::fb::Statement query(Database, DefaultTransaction);
    query.SetSQL("SELECT 1 FROM rdb$relation_fields WHERE rdb$relation_name = :t AND rdb$field_name = :f");
    query.ParamByName("t").SetText(table);
    query.ParamByName("f").SetText(column);
    query.Execute();
    return systemColumns_[key] = !query.Eof();
}

std::string TkxMetadataEditor::SystemColumnOrNull(const std::string& table, const std::string& column,
                                                  const std::string& alias, const std::string& nullType) {
    return HasSystemColumn(table, column) ? alias + "." + column : "CAST(NULL AS " + nullType + ")";
}

std::string TkxMetadataEditor::FieldSizeColumns() {
    // InterBase 4 and 5 kept no precision and no length in characters.
    return SystemColumnOrNull("RDB$FIELDS", "RDB$FIELD_PRECISION", "f", "SMALLINT") +
           " AS fprecision, f.rdb$field_scale AS fscale, f.rdb$field_length AS flength, " +
           SystemColumnOrNull("RDB$FIELDS", "RDB$CHARACTER_LENGTH", "f", "SMALLINT") + " AS fcharlength";
}

std::string TkxMetadataEditor::Quote(const std::string& name) const {
    return kx::QuoteIdentifier(name, Dialect());
}

void TkxMetadataEditor::RunInTransaction(const std::function<void()>& work) {
    kx::fb::InOwnTransaction(*Transaction, work);
}

void TkxMetadataEditor::ExecuteWriteSQL() {
    CloseOnExit close(*WriteSQL);
    WriteSQL->Execute();
}

void TkxMetadataEditor::RunWriteSQL(const std::string& sql) {
    WriteSQL->SetSQL(sql);
    ExecuteWriteSQL();
}

void TkxMetadataEditor::RunChangingStatement(const std::string& sql) {
    RunInTransaction([this, &sql] { RunWriteSQL(sql); });
}

void TkxMetadataEditor::GetProcedureList(kx::StringList& list) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL("SELECT rdb$procedure_name AS procedure_name FROM rdb$procedures " +
                    StandaloneProcedureCondition("WHERE", ""));
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next())
        list.push_back(TrimmedField(*ReadSQL, "PROCEDURE_NAME"));
}

void TkxMetadataEditor::GetTriggerList(kx::StringList& list) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT rdb$trigger_name AS trigger_name
           FROM rdb$triggers
           WHERE NOT rdb$trigger_source IS NULL
             AND NOT rdb$trigger_name LIKE 'CHECK%'
             AND NOT UPPER(rdb$trigger_name) = UPPER(:help_trigger_name))");
    ReadSQL->ParamByName("HELP_TRIGGER_NAME").SetText(kx::worktable::kTrigger);
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next())
        list.push_back(TrimmedField(*ReadSQL, "TRIGGER_NAME"));
}

void TkxMetadataEditor::SetProcedureText(const std::string& text) { RunChangingStatement(text); }

void TkxMetadataEditor::SetTriggerText(const std::string& text) { RunChangingStatement(text); }

void TkxMetadataEditor::SetComputedFieldText(const std::string& text) { RunChangingStatement(text); }

void TkxMetadataEditor::SetViewText(const std::string& text) { RunChangingStatement(text); }

void TkxMetadataEditor::DropComputedField(const std::string& relation, const std::string& field) {
    RunChangingStatement("ALTER TABLE " + Quote(relation) + " DROP " + Quote(field));
}

void TkxMetadataEditor::DropView(const std::string& view) {
    RunChangingStatement("DROP VIEW " + Quote(view));
}
