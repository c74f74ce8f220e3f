// Substitution and deletion of external functions (UDFs).
#include <algorithm>
#include <stdexcept>

#include "base/kxText.h"
#include "firebird/kxFbStatement.h"
#include "metadata/detail/kxMetadataEditorImpl.h"
#include "metadata/kxMetadataEditor_unit.h"
#include "metadata/kxMetadataText.h"

using kx::metadata::CloseOnExit;
using kx::metadata::TrimmedField;

// Edits the text in place and returns whether anything was replaced; the callers use that result
// to skip CHECKs the list leaves untouched, so the text need not be compared before and after.
bool TkxMetadataEditor::ReplaceSubstituteUDFFunction(std::string& text) const {
    return kx::ReplaceSubstitutions(text, SubstitutionList);
}

kx::StringList TkxMetadataEditor::GetFunctionsToDelete() {
    kx::StringList functions;
    for (const std::string& entry : DeleteUDFList) {
        // The list may spell a name in any case; the statements need it as declared.
        const std::string function = DeclaredFunctionName(entry.substr(0, entry.find('=')));
        // An empty result means the function is not declared, so the entry is skipped; comparing
        // declared names means "abs_udf" and "ABS_UDF" yield one entry.
        if (!function.empty() && std::find(functions.begin(), functions.end(), function) == functions.end()) {
            functions.push_back(function);
        }
    }
    return functions;
}

kx::StringList TkxMetadataEditor::GetChecksCalling(const std::string& function) {
    kx::StringList keys;
    // The keys come from ReadCheckSources, so they have the same form that GetCheckSource and
    // CheckStatementsOf accept.
    for (const CheckSource& check : ReadCheckSources()) {
        if (kx::CallsFunction(check.source, function)) keys.push_back(check.key);
    }
    return keys;
}

void TkxMetadataEditor::DeleteUDFFunction(const std::string& function, const kx::StringList& checks) {
    std::vector<std::string> drops;
    std::vector<std::string> adds;
    for (const std::string& key : checks) {
        // Every source is read and rewritten before the transaction starts, so a missing CHECK
        // throws here, before anything has changed.
        std::string source = GetCheckSource(key);
        ReplaceSubstituteUDFFunction(source);
        const CheckStatements statements = CheckStatementsOf(key, source);
        drops.push_back(statements.drop);
        adds.push_back(statements.add);
    }
    // One transaction: the CHECKs come back calling the built-in, or the function stays with them.
    RunInTransaction([&] {
        // Order matters: the CHECKs go first so that nothing still calls the function when it is
        // dropped, and they are added back only after the drop.
        for (const std::string& sql : drops) RunWriteSQL(sql);
        RunWriteSQL("DROP EXTERNAL FUNCTION " + Quote(function));
        for (const std::string& sql : adds) RunWriteSQL(sql);
    });
}

kx::StringList TkxMetadataEditor::GetFunctionCallers(const std::string& function) {
    kx::StringList callers;
    // ReadSQL is shared by all reading methods; CloseOnExit closes it on return or throw so the
    // next caller can set new SQL.
    CloseOnExit close(*ReadSQL);
    // A CHECK is named by its table and constraint rather than by the trigger that holds it.
    ReadSQL->SetSQL(
        R"(SELECT DISTINCT COALESCE(TRIM(rc.rdb$relation_name) || '.' || TRIM(rc.rdb$constraint_name),
                                    TRIM(d.rdb$dependent_name)) AS caller
           FROM rdb$dependencies d
             LEFT JOIN rdb$check_constraints cc ON cc.rdb$trigger_name = d.rdb$dependent_name
             LEFT JOIN rdb$relation_constraints rc ON rc.rdb$constraint_name = cc.rdb$constraint_name
           WHERE d.rdb$depended_on_name = :func_name AND d.rdb$depended_on_type = 15)");
    // 15 is the object type that ObjectWord renders as FUNCTION. When the dependent is not a CHECK
    // trigger, the joined columns are NULL, the concatenation is NULL and COALESCE falls back to
    // the dependent's own name; DISTINCT merges several dependency rows of one caller.
    ReadSQL->ParamByName("FUNC_NAME").SetText(function);
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next())
        callers.push_back(TrimmedField(*ReadSQL, "CALLER"));
    return callers;
}

bool TkxMetadataEditor::UDFFunctionExists(const std::string& function) {
    return !DeclaredFunctionName(function).empty();
}

std::string TkxMetadataEditor::DeclaredFunctionName(const std::string& function) {
    // Skips the query for an empty name, so a blank list entry counts as undeclared.
    if (function.empty()) return "";
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT rdb$function_name
           FROM rdb$functions
           WHERE UPPER(rdb$function_name) = UPPER(:func_name))");
    ReadSQL->ParamByName("FUNC_NAME").SetText(function);
    ReadSQL->Execute();
    // Only the first matching row is read; the name is trimmed because the catalogue pads it with
    // blanks.
    return ReadSQL->Eof() ? "" : TrimmedField(*ReadSQL, "RDB$FUNCTION_NAME");
}

std::vector<TkxMetadataEditor::CheckSource> TkxMetadataEditor::ReadCheckSources() {
    std::vector<CheckSource> checks;
    CloseOnExit close(*ReadSQL);
    // A domain's CHECK lies in the domain, a table's in its constraint's trigger.
    ReadSQL->SetSQL(
        R"(SELECT f.rdb$field_name AS name, CAST(NULL AS CHAR(31)) AS relation, f.rdb$validation_source AS src
           FROM rdb$fields f
           WHERE f.rdb$validation_source IS NOT NULL AND COALESCE(f.rdb$system_flag, 0) = 0
           UNION ALL
           SELECT rc.rdb$constraint_name, rc.rdb$relation_name,
                  (SELECT FIRST 1 t.rdb$trigger_source
                   FROM rdb$check_constraints cc
                     JOIN rdb$triggers t ON t.rdb$trigger_name = cc.rdb$trigger_name
                   WHERE cc.rdb$constraint_name = rc.rdb$constraint_name)
           FROM rdb$relation_constraints rc
           WHERE rc.rdb$constraint_type = 'CHECK')");
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
        const std::string relation = TrimmedField(*ReadSQL, "RELATION");
        const std::string name = TrimmedField(*ReadSQL, "NAME");
        // The domain branch selects a NULL relation, which trims to empty, so its key is the bare
        // domain name; a table CHECK becomes "TABLE.CONSTRAINT".
        checks.push_back(
            {relation.empty() ? name : relation + "." + name, ReadSQL->FieldByName("SRC").AsText()});
    }
    return checks;
}

kx::StringList TkxMetadataEditor::GetChecksToSubstitute() {
    kx::StringList keys;
    // With no substitutions nothing can match, so the catalogue is not read.
    if (SubstitutionList.empty()) return keys;
    // The rewritten source is thrown away; SubstituteCheck reads it again and reapplies the list.
    for (CheckSource& check : ReadCheckSources()) {
        if (ReplaceSubstituteUDFFunction(check.source)) keys.push_back(check.key);
    }
    return keys;
}

std::string TkxMetadataEditor::GetCheckSource(const std::string& key) {
    const kx::ObjectRef check = kx::SplitObjectKey(key);
    // An empty Field marks a domain key, whose domain name SplitObjectKey leaves in Relation.
    const bool domain = check.Field.empty();
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(domain
                        ? "SELECT rdb$validation_source AS src FROM rdb$fields WHERE rdb$field_name = :name"
                        : R"(SELECT FIRST 1 t.rdb$trigger_source AS src
                                FROM rdb$check_constraints cc
                                  JOIN rdb$triggers t ON t.rdb$trigger_name = cc.rdb$trigger_name
                                WHERE cc.rdb$constraint_name = :name)");
    // For a table CHECK only the constraint name is queried; the table part of the key is not used
    // here.
    ReadSQL->ParamByName("NAME").SetText(domain ? check.Relation : check.Field);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) throw std::runtime_error(kx::metadata::NotFoundMessage("CHECK constraint", key));
    return kx::Trim(ReadSQL->FieldByName("SRC").AsText());
}

TkxMetadataEditor::CheckStatements TkxMetadataEditor::CheckStatementsOf(const std::string& key,
                                                                        const std::string& source) const {
    const kx::ObjectRef check = kx::SplitObjectKey(key);
    if (check.Field.empty()) {
        // A domain's constraint is dropped without a name, and the stored source is appended as it
        // stands after ADD.
        return {"ALTER DOMAIN " + Quote(check.Relation) + " DROP CONSTRAINT",
                "ALTER DOMAIN " + Quote(check.Relation) + " ADD " + source};
    }
    // For example, "ORDERS.CK_QTY" gives a DROP CONSTRAINT and an ADD CONSTRAINT on ORDERS with
    // the same name, each name passed through Quote.
    return {"ALTER TABLE " + Quote(check.Relation) + " DROP CONSTRAINT " + Quote(check.Field),
            "ALTER TABLE " + Quote(check.Relation) + " ADD CONSTRAINT " + Quote(check.Field) + " " + source};
}

void TkxMetadataEditor::SubstituteCheck(const std::string& key) {
    std::string source = GetCheckSource(key);
    // When no old name occurs in the source, nothing is dropped or declared again.
    if (!ReplaceSubstituteUDFFunction(source)) return;
    const CheckStatements statements = CheckStatementsOf(key, source);
    // Dropped and declared again in one transaction: the data is checked against the new one.
    RunInTransaction([&] {
        // Dropping first frees the constraint name for the ADD that follows.
        RunWriteSQL(statements.drop);
        RunWriteSQL(statements.add);
    });
}
