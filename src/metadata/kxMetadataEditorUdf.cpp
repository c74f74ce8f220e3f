// Substitution and deletion of external functions (UDFs).
#include <stdexcept>

#include "base/kxText.h"
#include "firebird/kxFbStatement.h"
#include "metadata/detail/kxMetadataEditorImpl.h"
#include "metadata/kxMetadataEditor_unit.h"
#include "metadata/kxMetadataText.h"

using kx::metadata::CloseOnExit;
using kx::metadata::TrimmedField;

bool TkxMetadataEditor::ReplaceSubstituteUDFFunction(std::string& text) const {
    return kx::ReplaceSubstitutions(text, SubstitutionList);
}

void TkxMetadataEditor::DeleteUDFFunctions() {
    RunInTransaction([this] {
        for (const std::string& entry : DeleteUDFList) {
            // The list may spell a name in any case; the statement needs it as declared.
            const std::string function = DeclaredFunctionName(entry.substr(0, entry.find('=')));
            if (function.empty()) continue;
            WriteSQL->SetSQL("DROP EXTERNAL FUNCTION " + Quote(function));
            ExecuteWriteSQL();
        }
    });
}

bool TkxMetadataEditor::UDFFunctionExists(const std::string& function) {
    return !DeclaredFunctionName(function).empty();
}

std::string TkxMetadataEditor::DeclaredFunctionName(const std::string& function) {
    if (function.empty()) return "";
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT rdb$function_name
           FROM rdb$functions
           WHERE UPPER(rdb$function_name) = UPPER(:func_name))");
    ReadSQL->ParamByName("FUNC_NAME").SetText(function);
    ReadSQL->Execute();
    return ReadSQL->Eof() ? "" : TrimmedField(*ReadSQL, "RDB$FUNCTION_NAME");
}

kx::StringList TkxMetadataEditor::GetChecksToSubstitute() {
    kx::StringList keys;
    if (SubstitutionList.empty()) return keys;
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
        std::string source = ReadSQL->FieldByName("SRC").AsText();
        if (!ReplaceSubstituteUDFFunction(source)) continue;
        const std::string relation = TrimmedField(*ReadSQL, "RELATION");
        const std::string name = TrimmedField(*ReadSQL, "NAME");
        keys.push_back(relation.empty() ? name : relation + "." + name);
    }
    return keys;
}

void TkxMetadataEditor::SubstituteCheck(const std::string& key) {
    const kx::ObjectRef check = kx::SplitObjectKey(key);
    const bool domain = check.Field.empty();
    std::string source;
    {
        CloseOnExit close(*ReadSQL);
        ReadSQL->SetSQL(
            domain ? "SELECT rdb$validation_source AS src FROM rdb$fields WHERE rdb$field_name = :name"
                   : R"(SELECT FIRST 1 t.rdb$trigger_source AS src
                        FROM rdb$check_constraints cc
                          JOIN rdb$triggers t ON t.rdb$trigger_name = cc.rdb$trigger_name
                        WHERE cc.rdb$constraint_name = :name)");
        ReadSQL->ParamByName("NAME").SetText(domain ? check.Relation : check.Field);
        ReadSQL->Execute();
        if (ReadSQL->Eof()) throw std::runtime_error(kx::metadata::NotFoundMessage("CHECK constraint", key));
        source = kx::Trim(ReadSQL->FieldByName("SRC").AsText());
    }
    if (!ReplaceSubstituteUDFFunction(source)) return;
    // Dropped and declared again in one transaction: the data is checked against the new one.
    const std::vector<std::string> statements =
        domain ? std::vector<std::string>{"ALTER DOMAIN " + Quote(check.Relation) + " DROP CONSTRAINT",
                                          "ALTER DOMAIN " + Quote(check.Relation) + " ADD " + source}
               : std::vector<std::string>{
                     "ALTER TABLE " + Quote(check.Relation) + " DROP CONSTRAINT " + Quote(check.Field),
                     "ALTER TABLE " + Quote(check.Relation) + " ADD CONSTRAINT " + Quote(check.Field) + " " +
                         source};
    RunInTransaction([&] {
        for (const std::string& sql : statements) {
            WriteSQL->SetSQL(sql);
            ExecuteWriteSQL();
        }
    });
}
