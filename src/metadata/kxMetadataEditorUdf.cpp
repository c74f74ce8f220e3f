// Substitution and deletion of external functions (UDFs).
#include "engine/kxFbStatement.h"
#include "metadata/kxMetadataEditorImpl.h"
#include "metadata/kxMetadataEditor_unit.h"
#include "metadata/kxMetadataText.h"

using kx::metadata::CloseOnExit;
using kx::metadata::TrimmedField;

bool TkxMetadataEditor::ReplaceSubstituteUDFFunction(std::string& text) const {
    return ReplaceSubstitutions(text, SubstitutionList);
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
        " SELECT rdb$function_name  FROM rdb$functions  WHERE UPPER(rdb$function_name) = UPPER(:func_name)");
    ReadSQL->ParamByName("FUNC_NAME").SetText(function);
    ReadSQL->Execute();
    return ReadSQL->Eof() ? "" : TrimmedField(*ReadSQL, "RDB$FUNCTION_NAME");
}
