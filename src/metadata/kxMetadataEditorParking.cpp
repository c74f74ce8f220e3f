// Parking views and computed fields with their privileges in the work table, and reading them back.
#include <stdexcept>

#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "firebird/kxFbStatement.h"
#include "metadata/detail/kxMetadataEditorGrants.h"
#include "metadata/detail/kxMetadataEditorImpl.h"
#include "metadata/kxMetadataEditor_unit.h"

using kx::metadata::CloseOnExit;
using kx::metadata::NotFoundMessage;
using kx::metadata::ParamCheckOn;
using kx::metadata::TrimmedField;
using kx::worktable::kTable;

namespace {

// Builds one kx::Grant from the current row of a query shaped like the one in GetGrantText; the
// caller moves the cursor. Only a GRANT_OPTION of 1 marks the grant as grantable.
kx::Grant ReadGrant(const kx::fb::Statement& query, bool withColumn) {
    kx::Grant grant;
    grant.Privilege = TrimmedField(query, "USER_PRIVILEGE");
    grant.Grantee = TrimmedField(query, "USER_NAME");
    grant.GranteeKind = TrimmedField(query, "USER_TYPE");
    grant.WithGrantOption = query.FieldByName("GRANT_OPTION").AsInteger() == 1;
    const std::string grantor = TrimmedField(query, "GRANTOR");
    // A grant made by SYSDBA keeps an empty Grantor; any other grantor is kept by name.
    if (grantor != "SYSDBA") grant.Grantor = grantor;
    // A column privilege on a view must not come back as a privilege on the whole view.
    if (withColumn) grant.Column = TrimmedField(query, "FIELD_NAME");
    return grant;
}

}  // namespace

// Returns the grants on object as text, one encoded line per privilege row, each ending in CRLF,
// or an empty string when there are none. With a field, the rows are limited to that column and
// come back without a column. Without one, every row of the object comes back with its column.
std::string TkxMetadataEditor::GetGrantText(const std::string& object, const std::string& field) {
    // ReadSQL is shared by the editor's read methods. The guard closes it on return and on throw,
    // so the next caller can set new SQL on it.
    CloseOnExit close(*ReadSQL);
    std::string sql = "SELECT p.rdb$privilege AS user_privilege, " +
                      std::string(kx::metadata::kGranteeKindColumn) + R"( AS user_type,
                              p.rdb$user AS user_name, p.rdb$grant_option AS grant_option,
                              p.rdb$field_name AS field_name, p.rdb$grantor AS grantor
                       FROM rdb$user_privileges p
                       WHERE UPPER(p.rdb$relation_name) = UPPER(:metadata_name)
                         AND p.rdb$user <> 'SYSDBA')";
    if (!field.empty()) sql += "  AND UPPER(p.rdb$field_name) = UPPER(:field_name)";
    ReadSQL->SetSQL(sql);
    ReadSQL->ParamByName("METADATA_NAME").SetText(object);
    if (!field.empty()) ReadSQL->ParamByName("FIELD_NAME").SetText(field);
    std::string text;
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
        text += kx::EncodeGrantLine(ReadGrant(*ReadSQL, field.empty())) + "\r\n";
    }
    return text;
}

// Returns the 0-based place of field among the fields of relation, or -1 when the field is not
// there. The aggregate query always yields one row, so no Eof test is needed.
int TkxMetadataEditor::GetFieldPosition(const std::string& relation, const std::string& field) {
    CloseOnExit close(*ReadSQL);
    // The place among the fields there are: stored positions keep the gaps of dropped fields, and a place is
    // what a field can be moved back to.
    ReadSQL->SetSQL(
        R"(SELECT COUNT(o.rdb$field_name) AS obj_pos, COUNT(f.rdb$field_name) AS found
           FROM rdb$relation_fields f
             LEFT JOIN rdb$relation_fields o ON o.rdb$relation_name = f.rdb$relation_name
               AND COALESCE(o.rdb$field_position, 0) < COALESCE(f.rdb$field_position, 0)
           WHERE UPPER(f.rdb$relation_name) = UPPER(:rel_name)
             AND UPPER(f.rdb$field_name) = UPPER(:field_name))");
    ReadSQL->ParamByName("REL_NAME").SetText(relation);
    ReadSQL->ParamByName("FIELD_NAME").SetText(field);
    ReadSQL->Execute();
    // FOUND counts the joined rows of the field itself, so it is 0 only when no such field exists.
    // Example: with fields at stored positions 0, 2 and 5, the field at 5 counts two lower ones
    // and gets place 2.
    if (ReadSQL->FieldByName("FOUND").AsInteger() == 0) return -1;
    return static_cast<int>(ReadSQL->FieldByName("OBJ_POS").AsInteger());
}

// Parks a computed field as one 'F' row holding its definition, its column grants and its place.
// The three reads run on ReadSQL while WriteSQL holds the insert, so the insert text stays set.
// When the field is not computed, GetComputedFieldText throws before the insert runs.
void TkxMetadataEditor::BackupComputedField(const std::string& relation, const std::string& field) {
    const auto parsing = ParamCheckOn(*WriteSQL);
    RunInTransaction([&] {
        WriteSQL->SetSQL(kx::Format(R"(INSERT INTO %0:s (%1:s, %2:s, %3:s, %4:s, %5:s, %6:s)
                                       VALUES (:%1:s, :%2:s, :%3:s, :%4:s, :%5:s, :%6:s))",
                                    {kTable, "cnv$obj_type", "cnv$name", "cnv$relation_name", "cnv$source",
                                     "cnv$grant_text", "cnv$obj_position"}));
        WriteSQL->ParamByName("cnv$obj_type").SetText("F");
        WriteSQL->ParamByName("cnv$name").SetText(field);
        WriteSQL->ParamByName("cnv$relation_name").SetText(relation);
        WriteSQL->ParamByName("cnv$source").SetText(GetComputedFieldText(relation, field));
        WriteSQL->ParamByName("cnv$grant_text").SetText(GetGrantText(relation, field));
        // A field that is not found is parked with place -1, which RestoreFieldPosition then
        // skips.
        WriteSQL->ParamByName("cnv$obj_position").SetInteger(GetFieldPosition(relation, field));
        ExecuteWriteSQL();
    });
}

// Parks a view as one 'V' row holding its CREATE OR ALTER VIEW text and its grants. GetViewText
// throws for a name that is no view, before the insert runs.
void TkxMetadataEditor::BackupView(const std::string& view) {
    const auto parsing = ParamCheckOn(*WriteSQL);
    RunInTransaction([&] {
        WriteSQL->SetSQL(kx::Format(
            R"(INSERT INTO %0:s (%1:s, %2:s, %3:s, %4:s)
               VALUES (:%1:s, :%2:s, :%3:s, :%4:s))",
            {kTable, "cnv$obj_type", "cnv$name", "cnv$source", "cnv$grant_text"}));
        WriteSQL->ParamByName("cnv$obj_type").SetText("V");
        WriteSQL->ParamByName("cnv$name").SetText(view);
        WriteSQL->ParamByName("cnv$source").SetText(GetViewText(view));
        WriteSQL->ParamByName("cnv$grant_text").SetText(GetGrantText(view, ""));
        ExecuteWriteSQL();
    });
}

// With an empty field, this removes the 'V' row of the view named by relation and the 'T', 'G' and
// 'O' rows filed under that relation name. With a field, it removes only that field's 'F' row.
void TkxMetadataEditor::ForgetParkedObject(const std::string& relation, const std::string& field) {
    const auto parsing = ParamCheckOn(*WriteSQL);
    RunInTransaction([&] {
        if (field.empty()) {
            WriteSQL->SetSQL(kx::Format(R"(DELETE FROM %0:s
                                           WHERE (%1:s = 'V' AND %2:s = :view_name)
                                              OR (%1:s IN ('T', 'G', 'O') AND %3:s = :view_name))",
                                        {kTable, "cnv$obj_type", "cnv$name", "cnv$relation_name"}));
            WriteSQL->ParamByName("VIEW_NAME").SetText(relation);
        } else {
            WriteSQL->SetSQL(kx::Format(
                "DELETE FROM %0:s WHERE %1:s = 'F' AND %2:s = :relation_name AND %3:s = :field_name",
                {kTable, "cnv$obj_type", "cnv$relation_name", "cnv$name"}));
            WriteSQL->ParamByName("RELATION_NAME").SetText(relation);
            WriteSQL->ParamByName("FIELD_NAME").SetText(field);
        }
        ExecuteWriteSQL();
    });
}

// Appends parked views by name and parked computed fields as RELATION.FIELD, newest cnv$id first.
// Rows of other types are read but skipped, and the list is not cleared first.
void TkxMetadataEditor::GetBackupObjectList(kx::StringList& list) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(R"(SELECT DISTINCT t.%0:s, t.%1:s, t.%2:s
                                  FROM %3:s t
                                  ORDER BY t.%4:s DESC)",
                               {"cnv$obj_type", "cnv$name", "cnv$relation_name", kTable, "cnv$id"}));
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
        const std::string type = TrimmedField(*ReadSQL, "cnv$obj_type");
        const std::string name = TrimmedField(*ReadSQL, "cnv$name");
        if (type == "V") list.push_back(name);
        if (type == "F") list.push_back(TrimmedField(*ReadSQL, "cnv$relation_name") + "." + name);
    }
}

// Returns the stored source of a parked computed field. The type is matched exactly and the names
// without regard to case. Throws when no row matches; with several matches, the first row read
// wins.
std::string TkxMetadataEditor::GetBackupComputedFieldText(const std::string& relation,
                                                          const std::string& field) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(
        R"(SELECT t.%0:s
           FROM %1:s t
           WHERE t.%2:s = :%2:s
             AND UPPER(t.%3:s) = UPPER(:%3:s)
             AND UPPER(t.%4:s) = UPPER(:%4:s))",
        {"cnv$source", kTable, "cnv$obj_type", "cnv$relation_name", "cnv$name"}));
    ReadSQL->ParamByName("cnv$obj_type").SetText("F");
    ReadSQL->ParamByName("cnv$relation_name").SetText(relation);
    ReadSQL->ParamByName("cnv$name").SetText(field);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) {
        throw std::runtime_error(NotFoundMessage(
            "TkxMetadataEditor.GetBackupComputedFieldText\r\n  Computed field", relation + "." + field));
    }
    return ReadSQL->FieldByName("cnv$source").AsText();
}

// Works like GetBackupComputedFieldText, but for the 'V' row of a parked view, matched by name
// alone.
std::string TkxMetadataEditor::GetBackupViewText(const std::string& view) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(
        R"(SELECT t.%0:s
           FROM %1:s t
           WHERE t.%2:s = :%2:s
             AND UPPER(t.%3:s) = UPPER(:%3:s))",
        {"cnv$source", kTable, "cnv$obj_type", "cnv$name"}));
    ReadSQL->ParamByName("cnv$obj_type").SetText("V");
    ReadSQL->ParamByName("cnv$name").SetText(view);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) {
        throw std::runtime_error(NotFoundMessage("TkxMetadataEditor.GetBackupViewText\r\n  View", view));
    }
    return ReadSQL->FieldByName("cnv$source").AsText();
}
