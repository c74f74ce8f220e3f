// The dependency order of views and computed fields, and what re-creates them besides their text: privileges
// and the column position.
#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "firebird/kxFbStatement.h"
#include "metadata/detail/kxMetadataEditorGrants.h"
#include "metadata/detail/kxMetadataEditorImpl.h"
#include "metadata/kxMetadataEditor_unit.h"

using kx::metadata::CloseOnExit;
using kx::metadata::ParamCheckOn;
using kx::worktable::kTable;

namespace {

// Lists every view as a row with a NULL field name, and every computed field of a table that is no
// view. The rows are sorted by relation, then field, and form the starting list for dependency
// ordering.
constexpr const char* kViewsAndComputedFields =
    R"(SELECT DISTINCT r.rdb$relation_name AS rel_name, CAST(NULL AS CHAR(31)) AS field_name
       FROM rdb$relations r
       WHERE NOT rdb$view_source IS NULL
       UNION ALL
       SELECT DISTINCT rf.rdb$relation_name AS rel_name, rf.rdb$field_name AS field_name
       FROM rdb$relation_fields rf
         JOIN rdb$fields f ON f.rdb$field_name = rf.rdb$field_source
         JOIN rdb$relations r ON r.rdb$relation_name = rf.rdb$relation_name
       WHERE NOT f.rdb$computed_source IS NULL
         AND r.rdb$view_source IS NULL
       ORDER BY 1, 2)";

// The views that depend on a relation, the views that show a computed field depending on it, and the computed
// fields of tables that depend on it. Tables are left out: a table holding such a field is no view to park.
constexpr const char* kRelationDependents =
    R"(SELECT DISTINCT d1.rdb$dependent_name AS rel_name, CAST(NULL AS CHAR(31)) AS field_name
       FROM rdb$dependencies d1
         LEFT JOIN rdb$relations r1 ON d1.rdb$dependent_name = r1.rdb$relation_name
           AND NOT r1.rdb$view_blr IS NULL
       WHERE d1.rdb$dependent_type = 1
         AND UPPER(d1.rdb$depended_on_name) = UPPER(:metadata_name)
       UNION
       SELECT DISTINCT f2.rdb$relation_name AS rel_name, CAST(NULL AS CHAR(31)) AS field_name
       FROM rdb$dependencies d2
         JOIN rdb$relation_fields f2 on d2.rdb$dependent_name = f2.rdb$field_source
         JOIN rdb$relations r2 on (f2.rdb$relation_name = r2.rdb$relation_name)
           and (not r2.Rdb$View_Blr is null)
       WHERE d2.rdb$dependent_type = 3
         AND UPPER(d2.rdb$depended_on_name) = UPPER(:metadata_name)
       UNION
       SELECT DISTINCT f2.rdb$relation_name AS rel_name, f2.rdb$field_name AS field_name
       FROM rdb$dependencies d2
         JOIN rdb$relation_fields f2 ON f2.rdb$field_source = d2.rdb$dependent_name
         JOIN rdb$fields f ON f.rdb$field_name = f2.rdb$field_source
         JOIN rdb$relations r ON r.rdb$relation_name = f2.rdb$relation_name
       WHERE d2.rdb$dependent_type = 3
         AND UPPER(d2.rdb$depended_on_name) = UPPER(:metadata_name)
         AND NOT f.rdb$computed_source IS NULL
         AND r.rdb$view_source IS NULL
       ORDER BY 1, 2)";

// The views and the computed fields of tables that depend on one field of one relation.
constexpr const char* kFieldDependents =
    R"(SELECT DISTINCT d1.rdb$dependent_name AS rel_name, CAST(NULL AS CHAR(31)) AS field_name
       FROM rdb$dependencies d1
         LEFT JOIN rdb$relations r1 ON d1.rdb$dependent_name = r1.rdb$relation_name
           AND NOT r1.rdb$view_blr IS NULL
       WHERE d1.rdb$dependent_type = 1
         AND UPPER(d1.rdb$field_name) = UPPER(:metadata_name)
         AND UPPER(d1.rdb$depended_on_name) = UPPER(:relation_name)
       UNION ALL
       SELECT DISTINCT f2.rdb$relation_name AS rel_name, f2.rdb$field_name AS field_name
       FROM rdb$dependencies d2
         JOIN rdb$relation_fields f2 ON f2.rdb$field_source = d2.rdb$dependent_name
         JOIN rdb$fields f ON f.rdb$field_name = f2.rdb$field_source
         JOIN rdb$relations r ON r.rdb$relation_name = f2.rdb$relation_name
       WHERE d2.rdb$dependent_type = 3
         AND UPPER(d2.rdb$field_name) = UPPER(:metadata_name)
         AND UPPER(d2.rdb$depended_on_name) = UPPER(:relation_name)
         AND NOT f.rdb$computed_source IS NULL
         AND r.rdb$view_source IS NULL
       ORDER BY 1, 2)";

// Runs query and collects each row as an ObjectRef of trimmed relation and field names. The guard
// closes the statement when done, also when reading throws.
std::vector<kx::ObjectRef> ReadObjects(kx::fb::Statement& query) {
    CloseOnExit close(query);
    std::vector<kx::ObjectRef> objects;
    for (query.Execute(); !query.Eof(); query.Next()) {
        objects.push_back({kx::Trim(query.FieldByName("REL_NAME").AsText()),
                           kx::Trim(query.FieldByName("FIELD_NAME").AsText())});
    }
    return objects;
}

}  // namespace

// Fills list with all views and computed fields of tables. AppendInDependencyOrder gets that list
// and a callback that asks GetDependents for the objects depending on each entry.
void TkxMetadataEditor::GetViewAndComputedFieldList(kx::StringList& list) {
    kx::AppendInDependencyOrder(
        ReadViewsAndComputedFields(), [this](const kx::ObjectRef& object) { return GetDependents(object); },
        list);
}

std::vector<kx::ObjectRef> TkxMetadataEditor::ReadViewsAndComputedFields() {
    // ReadObjects executes and then closes ReadSQL, so ReadSQL is free again once the list is
    // returned.
    ReadSQL->SetSQL(kViewsAndComputedFields);
    return ReadObjects(*ReadSQL);
}

// Uses its own statement on the default transaction, so ReadSQL's text and open result stay
// untouched while this is called back once per object. An empty Field means a relation and gets
// all its dependents; otherwise only the dependents of that one field of the relation come back.
// In both queries, rdb$dependencies rows of type 1 are views and rows of type 3 are computed
// fields.
std::vector<kx::ObjectRef> TkxMetadataEditor::GetDependents(const kx::ObjectRef& object) {
    kx::fb::Statement query(Database, DefaultTransaction);
    if (object.Field.empty()) {
        query.SetSQL(kRelationDependents);
        query.ParamByName("METADATA_NAME").SetText(object.Relation);
    } else {
        query.SetSQL(kFieldDependents);
        query.ParamByName("METADATA_NAME").SetText(object.Field);
        query.ParamByName("RELATION_NAME").SetText(object.Relation);
    }
    return ReadObjects(query);
}

// Returns the parked grant text of a view when relation is empty, or of a computed field of
// relation. Returns an empty string when nothing is parked for it. Names are matched without
// regard to case.
std::string TkxMetadataEditor::ParkedGrantText(const std::string& object, const std::string& relation) {
    CloseOnExit close(*ReadSQL);
    std::string sql = kx::Format("SELECT %0:s FROM %1:s WHERE UPPER(%2:s) = UPPER(:metadata_name)",
                                 {"cnv$grant_text", kTable, "cnv$name"});
    // A view and a computed field may share a name; each takes its own row.
    sql += relation.empty() ? " AND cnv$obj_type = 'V'"
                            : " AND UPPER(" + std::string("cnv$relation_name") + ") = UPPER(:relation_name) ";
    ReadSQL->SetSQL(sql);
    ReadSQL->ParamByName("METADATA_NAME").SetText(object);
    if (!relation.empty()) ReadSQL->ParamByName("RELATION_NAME").SetText(relation);
    ReadSQL->Execute();
    return ReadSQL->Eof() ? "" : ReadSQL->FieldByName("cnv$grant_text").AsText();
}

// Re-issues the parked grants. Each line is decoded and passed to kx::GrantStatement with object,
// relation and the current dialect, and all statements run in one transaction. With no parked
// lines, no transaction is started.
void TkxMetadataEditor::RestoreGrants(const std::string& object, const std::string& relation) {
    const kx::StringList lines = kx::SplitLines(ParkedGrantText(object, relation));
    if (lines.empty()) return;
    RunInTransaction([&] {
        for (const std::string& line : lines) {
            WriteSQL->SetSQL(kx::GrantStatement(kx::DecodeGrantLine(line), object, relation, Dialect()));
            ExecuteWriteSQL();
        }
    });
}

// Moves a re-created field back to its parked place. The read sits in its own block so that
// ReadSQL is closed before MoveField runs.
void TkxMetadataEditor::RestoreFieldPosition(const std::string& relation, const std::string& field) {
    int position = -1;
    {
        CloseOnExit close(*ReadSQL);
        ReadSQL->SetSQL(kx::Format(R"(SELECT %0:s AS obj_pos
                                      FROM %1:s
                                      WHERE UPPER(%2:s) = UPPER(:relation_name)
                                        AND UPPER(%3:s) = UPPER(:metadata_name))",
                                   {"cnv$obj_position", kTable, "cnv$relation_name", "cnv$name"}));
        ReadSQL->ParamByName("RELATION_NAME").SetText(relation);
        ReadSQL->ParamByName("METADATA_NAME").SetText(field);
        ReadSQL->Execute();
        // A missing row leaves position at -1, and so does a field parked with -1; the field is
        // then not moved. Example: a field parked at place 2 is moved to place 2.
        if (!ReadSQL->Eof()) position = static_cast<int>(ReadSQL->FieldByName("OBJ_POS").AsInteger());
    }
    if (position >= 0) MoveField(relation, field, position);
}

// Sets the 0-based place of field within relation.
void TkxMetadataEditor::MoveField(const std::string& relation, const std::string& field, int position) {
    if (ServerKind == skFirebird30) {
        // Firebird 3.0 refuses writes to its system tables; the statement counts positions from 1.
        RunChangingStatement(kx::Format("ALTER TABLE %s ALTER COLUMN %s POSITION %d",
                                        {Quote(relation), Quote(field), std::int64_t{position} + 1}));
        return;
    }
    // Other servers take the place straight into rdb$relation_fields. Relation and field are
    // compared exactly here, so they must be given in their stored case.
    const auto parsing = ParamCheckOn(*WriteSQL);
    RunInTransaction([&] {
        WriteSQL->SetSQL(
            R"(UPDATE rdb$relation_fields
               SET rdb$field_position = :obj_pos
               WHERE rdb$relation_name = :rel_name AND rdb$field_name = :field_name)");
        WriteSQL->ParamByName("OBJ_POS").SetInteger(position);
        WriteSQL->ParamByName("REL_NAME").SetText(relation);
        WriteSQL->ParamByName("FIELD_NAME").SetText(field);
        ExecuteWriteSQL();
    });
}
