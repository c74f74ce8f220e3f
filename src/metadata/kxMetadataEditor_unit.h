// The metadata editor: reads the SQL text of procedures, triggers, views and computed fields out of the
// system tables, runs statements that re-define them, parks views and computed fields with their privileges
// in the work table CNV$DATA, re-creates them, and substitutes or drops external functions. The text
// operations it rests on (commenting, substitution, whole words) are the stateless functions of
// kxMetadataText.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/kxMorvaneHelper_unit.h"
#include "metadata/kxMetadataEditorDependencies.h"

namespace kx::fb {
class Connection;
class Statement;
class Transaction;
}  // namespace kx::fb

/// One editor per metadata pass over an open database. Names are passed trimmed; objects are looked up
/// without regard to case. Reading operations run in the given default transaction; every changing operation
/// runs in the editor's own transaction (read committed, no wait) and is committed at once or rolled back on
/// failure. Its own failures are std::runtime_error; errors of the server pass through as ServerError.
class TkxMetadataEditor {
public:
    /// Throws "Object TkxMetadataEditor needs database" without an open connection or a default transaction.
    /// The server kind decides how a field's position is set (system tables are read-only from 3.0 on).
    TkxMetadataEditor(kx::fb::Connection* database, kx::fb::Transaction* defaultTransaction,
                      TkxServerKind serverKind);
    ~TkxMetadataEditor();
    TkxMetadataEditor(const TkxMetadataEditor&) = delete;
    TkxMetadataEditor& operator=(const TkxMetadataEditor&) = delete;

    kx::StringList SubstitutionList;  // old external function name = new name
    kx::StringList DeleteUDFList;     // external functions to drop (the names)

    // Lists; results are appended.
    void GetProcedureList(kx::StringList& list);
    /// User triggers: those with a source, without CHECK% and the work table's trigger.
    void GetTriggerList(kx::StringList& list);

    // Object texts.
    /// "ALTER PROCEDURE name params AS\r\nsource".
    std::string GetProcedureText(const std::string& procedure);
    /// The parameter list and RETURNS part; parameters are looked up by the exact stored name.
    std::string GetProcedureParamText(const std::string& procedure);
    /// "ALTER TRIGGER name\r\nsource".
    std::string GetTriggerText(const std::string& trigger);
    /// "ALTER TABLE relation ADD field COMPUTED BY (expression)".
    std::string GetComputedFieldText(const std::string& relation, const std::string& field);
    /// "CREATE OR ALTER VIEW name(columns)\r\nAS\r\nselect".
    std::string GetViewText(const std::string& view);
    /// "(\r\n  A,\r\n  B)".
    std::string GetViewParamText(const std::string& view);
    /// The privileges on the object (on its field when one is given) as grant lines; SYSDBA's are left out.
    std::string GetGrantText(const std::string& object, const std::string& field);
    /// The field's place among the current fields of its relation, counted from 0; -1 when there is no such
    /// field.
    int GetFieldPosition(const std::string& relation, const std::string& field);

    // Parking in CNV$DATA.
    void BackupComputedField(const std::string& relation, const std::string& field);
    void BackupView(const std::string& view);
    /// Whether the stored source can create the object again: a view's must be a SELECT, a computed field's
    /// an expression in parentheses (definitions written in GDML are neither), and the server must take it (a
    /// function whose library it cannot load makes it refuse).
    bool CanBeCreatedAgain(const std::string& relation, const std::string& field);
    /// The first object that still depends on a view (field empty) or on a field of a table and would not be
    /// parked with it; empty when there is none. Dropping the object would break such a dependent.
    std::string RemainingDependent(const std::string& relation, const std::string& field);
    /// Parks the view's owner, the statements that create its triggers again and the privileges granted to
    /// the view and to its triggers; call it before the view is dropped, which drops them.
    void BackupViewCompanions(const std::string& view);
    /// The parked owner of a view; empty when none was parked.
    std::string GetParkedOwner(const std::string& view);
    /// Runs a view's text on a connection of its own as the user, so that the view is that user's.
    void SetViewTextAs(const std::string& owner, const std::string& text);
    /// The parked triggers of a view, in the order they were parked.
    kx::StringList GetParkedTriggers(const std::string& view);
    std::string GetParkedTriggerText(const std::string& trigger);
    /// The GRANT statements parked for views and their triggers.
    kx::StringList GetParkedGrants();
    /// Keys of the parked objects (VIEW or RELATION.FIELD), newest first.
    void GetBackupObjectList(kx::StringList& list);
    std::string GetBackupComputedFieldText(const std::string& relation, const std::string& field);
    std::string GetBackupViewText(const std::string& view);
    void DropComputedField(const std::string& relation, const std::string& field);
    void DropView(const std::string& view);
    /// Removes the parked row of a view (field empty) or computed field that could not be dropped, so that
    /// the pass after the restore does not create it a second time.
    void ForgetParkedObject(const std::string& relation, const std::string& field);

    // Running a text as it is (parameter parsing off, so ":name" in procedure code reaches the server).
    void SetProcedureText(const std::string& text);
    void SetTriggerText(const std::string& text);
    void SetComputedFieldText(const std::string& text);
    void SetViewText(const std::string& text);

    // External functions.
    /// Applies SubstitutionList to the text; true when any old name occurs in it.
    bool ReplaceSubstituteUDFFunction(std::string& text) const;
    /// What the catalogue records as calling the function: CHECKs as TABLE.CONSTRAINT, other objects by name.
    kx::StringList GetFunctionCallers(const std::string& function);
    /// The functions of DeleteUDFList that are declared, by their declared names, each once.
    kx::StringList GetFunctionsToDelete();
    /// The CHECK constraints of domains (by the domain's name) and of tables (TABLE.CONSTRAINT) whose source
    /// calls the function.
    kx::StringList GetChecksCalling(const std::string& function);
    /// Drops the function; the CHECKs that call it are declared again after the drop, with SubstitutionList
    /// applied, so that they call the built-in. All of it or, on a refusal, nothing.
    void DeleteUDFFunction(const std::string& function, const kx::StringList& checks);
    /// The CHECK constraints, keyed as above, that call an external function of SubstitutionList.
    kx::StringList GetChecksToSubstitute();
    /// Declares one of them again with the new function names.
    void SubstituteCheck(const std::string& key);
    bool UDFFunctionExists(const std::string& function);

    // Dependency order and re-creation.
    /// Appends every view and computed field of a table, each after every object that depends on it; throws
    /// lsCircularReferenceError with the chain when the dependencies form a circle.
    void GetViewAndComputedFieldList(kx::StringList& list);
    /// Re-issues the privileges parked for a view (relation empty) or for a computed field of the relation;
    /// all or none.
    void RestoreGrants(const std::string& object, const std::string& relation);
    /// Moves a re-created computed field to its parked place.
    void RestoreFieldPosition(const std::string& relation, const std::string& field);

private:
    struct CheckSource {
        std::string key;  // the domain, or TABLE.CONSTRAINT
        std::string source;
    };
    struct CheckStatements {
        std::string drop;
        std::string add;
    };
    std::vector<CheckSource> ReadCheckSources();
    std::string GetCheckSource(const std::string& key);
    CheckStatements CheckStatementsOf(const std::string& key, const std::string& source) const;
    bool IsRoleMember(const std::string& user, const std::string& role);
    /// GRANT statements of the privileges granted to a view or trigger of that name.
    std::vector<std::string> GrantsTo(const std::string& grantee);
    std::string ReadParameterPart(kx::fb::Statement& parameters, bool output);
    /// The type part of a parameter as its procedure declared it: a domain, TYPE OF, TYPE OF COLUMN or the
    /// type itself, then NOT NULL and the default.
    std::string ParameterDeclaration(const kx::fb::Statement& parameter);
    /// Whether this structure's system table has the column (older ones lack what later servers added).
    bool HasSystemColumn(const std::string& table, const std::string& column);
    /// "alias.column" when the system table has the column, else a NULL of the type.
    std::string SystemColumnOrNull(const std::string& table, const std::string& column,
                                   const std::string& alias, const std::string& nullType);
    /// fprecision, fscale, flength and fcharlength of the rdb$fields row `f`.
    std::string FieldSizeColumns();
    std::vector<kx::ObjectRef> GetDependents(const kx::ObjectRef& object);
    std::vector<kx::ObjectRef> ReadViewsAndComputedFields();
    /// Runs one changing statement in Transaction: committed, or rolled back and the error passed on.
    void RunChangingStatement(const std::string& sql);
    /// Runs the work in Transaction, a transaction of its own (kx::fb::InOwnTransaction).
    void RunInTransaction(const std::function<void()>& work);
    /// Executes WriteSQL with its current text and parameters and closes it, also on failure.
    void ExecuteWriteSQL();
    /// Sets WriteSQL's text and executes it.
    void RunWriteSQL(const std::string& sql);
    /// The function's name as declared; empty when no external function of that name is declared.
    std::string DeclaredFunctionName(const std::string& function);
    std::string ParkedGrantText(const std::string& object, const std::string& relation);
    void MoveField(const std::string& relation, const std::string& field, int position);
    /// The condition that leaves out packaged procedures, which Firebird 3.0 keeps beside the standalone ones
    /// and may name alike; empty for older servers, which have no packages.
    /// `join` is "WHERE" or "AND", `alias` the table's prefix ("pr." or "").
    std::string StandaloneProcedureCondition(const char* join, const char* alias) const;
    /// The name as it goes into generated SQL.
    std::string Quote(const std::string& name) const;
    int Dialect() const;

    kx::fb::Connection& Database;
    kx::fb::Transaction& DefaultTransaction;
    TkxServerKind ServerKind;
    std::unique_ptr<kx::fb::Transaction> Transaction;
    std::unique_ptr<kx::fb::Statement> ReadSQL;
    std::unique_ptr<kx::fb::Statement> WriteSQL;
    std::map<std::string, bool> systemColumns_;
};
