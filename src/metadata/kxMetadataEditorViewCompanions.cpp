// What goes with a view when it is dropped and must come back with it: its owner, its triggers and the
// privileges granted to the view and to those triggers. They are parked in the work table beside the view,
// each row with the view's name as relation: the owner's name (row kind 'O'), a trigger as the statement that
// creates it ('T'), a privilege as its GRANT statement ('G').
#include <stdexcept>

#include "base/kxText.h"
#include "engine/kxWorkTable.h"
#include "firebird/kxFbCharset.h"
#include "firebird/kxFbConnection.h"
#include "firebird/kxFbError.h"
#include "firebird/kxFbStatement.h"
#include "metadata/detail/kxMetadataEditorGrants.h"
#include "metadata/detail/kxMetadataEditorImpl.h"
#include "metadata/kxMetadataEditor_unit.h"

using kx::metadata::CloseOnExit;
using kx::metadata::ParamCheckOn;
using kx::metadata::TrimmedField;
using kx::worktable::kTable;

namespace {

struct ParkedRow {
    std::string kind;  // "O", "T" or "G"
    std::string name;
    std::string source;
};

bool IsParenthesised(const std::string& expression) {
    if (expression.empty() || expression.front() != '(' || expression.back() != ')') return false;
    int depth = 0;
    for (std::size_t i = 0; i < expression.size(); ++i) {
        depth += expression[i] == '(' ? 1 : expression[i] == ')' ? -1 : 0;
        if (depth == 0 && i + 1 < expression.size()) return false;
    }
    return true;
}

// Trigger types 1 to 114 pack BEFORE/AFTER in the lowest bit of (type + 1) and up to three actions in the
// pairs of bits above it: 1 INSERT, 2 UPDATE, 3 DELETE.
std::string TriggerTypeText(std::int64_t type) {
    const std::int64_t code = type + 1;
    std::string text = (code & 1) ? "AFTER" : "BEFORE";
    const char* const actions[] = {"", "INSERT", "UPDATE", "DELETE"};
    bool first = true;
    for (int slot = 1; slot <= 3; ++slot) {
        const std::int64_t action = (code >> (slot * 2 - 1)) & 3;
        if (action == 0) continue;
        text += first ? " " : " OR ";
        text += actions[action];
        first = false;
    }
    return text;
}

std::string PrivilegeWord(const std::string& letter) {
    if (letter == "S") return "SELECT";
    if (letter == "I") return "INSERT";
    if (letter == "U") return "UPDATE";
    if (letter == "D") return "DELETE";
    if (letter == "R") return "REFERENCES";
    if (letter == "X") return "EXECUTE";
    if (letter == "G") return "USAGE";
    return "";
}

// The kind of object in "ON ..." by rdb$object_type: tables and views need no word.
std::string ObjectWord(std::int64_t objectType) {
    switch (objectType) {
        case 5:
            return "PROCEDURE ";
        case 7:
            return "EXCEPTION ";
        case 14:
            return "GENERATOR ";
        case 15:
            return "FUNCTION ";
        case 18:
            return "PACKAGE ";
        default:
            return "";
    }
}

}  // namespace

bool TkxMetadataEditor::CanBeCreatedAgain(const std::string& relation, const std::string& field) {
    std::string source;
    try {
        source = field.empty() ? GetViewText(relation) : GetComputedFieldText(relation, field);
    } catch (const std::runtime_error&) {
        return false;  // no source at all
    }
    std::string probe;
    if (field.empty()) {
        probe = kx::Trim(source.substr(source.find("\r\nAS\r\n") + 6));
        const std::string select = kx::UpperText(probe);
        if (!select.starts_with("SELECT") && !select.starts_with("WITH")) return false;
    } else {
        // An SQL computed field keeps its expression in parentheses; GDML wrote it bare.
        const std::string expression = kx::Trim(source.substr(source.find(" COMPUTED BY ") + 13));
        if (!IsParenthesised(expression)) return false;
        probe = "SELECT " + expression + " FROM " + Quote(relation);
    }
    // The server must take the text as it stands: a function whose library it cannot load, say, would make
    // the object impossible to create again once dropped.
    kx::fb::Statement statement(Database, DefaultTransaction);
    statement.SetParamCheck(false);
    statement.SetSQL(probe);
    try {
        statement.Prepare();
    } catch (const kx::fb::ServerError&) {
        return false;  // the object stays as it is; the reason shows if it is ever edited
    }
    return true;
}

std::string TkxMetadataEditor::RemainingDependent(const std::string& relation, const std::string& field) {
    CloseOnExit close(*ReadSQL);
    // Dependents parked before it are gone already. A view's own triggers go with it; the triggers of a
    // table, CHECK constraints among them, stay. A CHECK constraint depends through its trigger; the
    // constraint's name is the one the user knows.
    std::string sql =
        R"(SELECT FIRST 1 COALESCE((SELECT FIRST 1 cc.rdb$constraint_name
                                    FROM rdb$check_constraints cc
                                    WHERE cc.rdb$trigger_name = d.rdb$dependent_name),
                                   d.rdb$dependent_name) AS dependent
           FROM rdb$dependencies d
           WHERE d.rdb$depended_on_name = :relation_name AND d.rdb$dependent_name <> :relation_name)";
    sql += field.empty() ? R"(
             AND NOT EXISTS (SELECT 1 FROM rdb$triggers t
                             WHERE t.rdb$trigger_name = d.rdb$dependent_name
                               AND t.rdb$relation_name = :relation_name))"
                         : " AND d.rdb$field_name = :field_name";
    ReadSQL->SetSQL(sql);
    ReadSQL->ParamByName("RELATION_NAME").SetText(relation);
    if (!field.empty()) ReadSQL->ParamByName("FIELD_NAME").SetText(field);
    ReadSQL->Execute();
    return ReadSQL->Eof() ? "" : TrimmedField(*ReadSQL, "DEPENDENT");
}

void TkxMetadataEditor::BackupViewCompanions(const std::string& view) {
    std::vector<ParkedRow> rows;
    {
        CloseOnExit close(*ReadSQL);
        ReadSQL->SetSQL(
            "SELECT rdb$owner_name AS owner FROM rdb$relations WHERE rdb$relation_name = :view_name");
        ReadSQL->ParamByName("VIEW_NAME").SetText(view);
        ReadSQL->Execute();
        if (!ReadSQL->Eof()) rows.push_back({"O", view, TrimmedField(*ReadSQL, "OWNER")});
    }
    {
        CloseOnExit close(*ReadSQL);
        ReadSQL->SetSQL(
            R"(SELECT rdb$trigger_name AS name, rdb$trigger_type AS ttype, rdb$trigger_sequence AS seq,
                      COALESCE(rdb$trigger_inactive, 0) AS inactive, rdb$trigger_source AS src
               FROM rdb$triggers
               WHERE rdb$relation_name = :view_name AND rdb$trigger_source IS NOT NULL
               ORDER BY rdb$trigger_name)");
        ReadSQL->ParamByName("VIEW_NAME").SetText(view);
        for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
            const std::string name = TrimmedField(*ReadSQL, "NAME");
            rows.push_back(
                {"T", name,
                 kx::Format("CREATE TRIGGER %s FOR %s %s %s POSITION %d\r\n%s",
                            {Quote(name), Quote(view),
                             ReadSQL->FieldByName("INACTIVE").AsInteger() ? "INACTIVE" : "ACTIVE",
                             TriggerTypeText(ReadSQL->FieldByName("TTYPE").AsInteger()),
                             ReadSQL->FieldByName("SEQ").AsInteger(), TrimmedField(*ReadSQL, "SRC")})});
        }
    }
    for (const std::string& grant : GrantsTo(view)) rows.push_back({"G", view, grant});
    for (std::size_t i = 0, triggers = rows.size(); i < triggers; ++i) {
        if (rows[i].kind != "T") continue;
        for (const std::string& grant : GrantsTo(rows[i].name)) rows.push_back({"G", rows[i].name, grant});
    }
    const auto parsing = ParamCheckOn(*WriteSQL);
    RunInTransaction([&] {
        for (const ParkedRow& row : rows) {
            WriteSQL->SetSQL(
                kx::Format("INSERT INTO %0:s (%1:s, %2:s, %3:s, %4:s) VALUES (:%1:s, :%2:s, :%3:s, :%4:s)",
                           {kTable, "cnv$obj_type", "cnv$name", "cnv$relation_name", "cnv$source"}));
            WriteSQL->ParamByName("cnv$obj_type").SetText(row.kind);
            WriteSQL->ParamByName("cnv$name").SetText(row.name);
            WriteSQL->ParamByName("cnv$relation_name").SetText(view);
            WriteSQL->ParamByName("cnv$source").SetText(row.source);
            ExecuteWriteSQL();
        }
    });
}

std::vector<std::string> TkxMetadataEditor::GrantsTo(const std::string& grantee) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT p.rdb$privilege AS priv, p.rdb$relation_name AS obj, p.rdb$field_name AS fld,
           p.rdb$object_type AS otype, p.rdb$grantor AS grantor, )" +
        std::string(kx::metadata::kGranteeKindColumn) + R"( AS utype, COALESCE(p.rdb$grant_option, 0) AS opt
           FROM rdb$user_privileges p
           WHERE p.rdb$user = :grantee AND p.rdb$user_type IN (1, 2))");
    ReadSQL->ParamByName("GRANTEE").SetText(grantee);
    std::vector<std::string> grants;
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
        const std::string privilege = PrivilegeWord(TrimmedField(*ReadSQL, "PRIV"));
        if (privilege.empty()) continue;
        const std::string field = TrimmedField(*ReadSQL, "FLD");
        const std::string grantor = TrimmedField(*ReadSQL, "GRANTOR");
        grants.push_back(kx::Format(
            "GRANT %s%s ON %s%s TO %s %s%s%s",
            {privilege, field.empty() ? "" : "(" + Quote(field) + ")",
             ObjectWord(ReadSQL->FieldByName("OTYPE").AsInteger()), Quote(TrimmedField(*ReadSQL, "OBJ")),
             ReadSQL->FieldByName("UTYPE").AsInteger() == 1 ? "VIEW" : "TRIGGER", Quote(grantee),
             ReadSQL->FieldByName("OPT").AsInteger() != 0 ? " WITH GRANT OPTION" : "",
             grantor.empty() || grantor == "SYSDBA" ? "" : " GRANTED BY " + Quote(grantor)}));
    }
    return grants;
}

std::string TkxMetadataEditor::GetParkedOwner(const std::string& view) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(R"(SELECT cnv$source AS owner
                                  FROM %s
                                  WHERE cnv$obj_type = 'O' AND cnv$relation_name = :view_name)",
                               {kTable}));
    ReadSQL->ParamByName("VIEW_NAME").SetText(view);
    ReadSQL->Execute();
    return ReadSQL->Eof() ? "" : TrimmedField(*ReadSQL, "OWNER");
}

void TkxMetadataEditor::SetViewTextAs(const std::string& owner, const std::string& text) {
    // Firebird 3.0 lets a user create a view only in the administrators' role. The owner is let into it for
    // this one statement, on the work copy, and out again unless they were in it before.
    const std::string role = "RDB$ADMIN";
    const bool wasAdministrator = IsRoleMember(owner, role);
    if (!wasAdministrator) RunChangingStatement("GRANT " + role + " TO " + Quote(owner));
    try {
        // Embedded, the server takes a user's name without a password.
        kx::fb::Connection connection(Database.GetClient());
        const std::string characterSet = Database.GetCharset().Name();
        kx::fb::ConnectOptions options =
            kx::fb::UserConnectOptions(owner, "", characterSet == "NONE" ? "" : characterSet);
        options.noDatabaseTriggers = true;
        options.role = role;
        connection.Open(Database.DatabaseName(), options);
        connection.SetDialect(Dialect());
        kx::fb::ExecuteInOwnTransaction(connection, text);
        connection.Close();
    } catch (...) {
        if (!wasAdministrator) RunChangingStatement("REVOKE " + role + " FROM " + Quote(owner));
        throw;
    }
    if (!wasAdministrator) RunChangingStatement("REVOKE " + role + " FROM " + Quote(owner));
}

bool TkxMetadataEditor::IsRoleMember(const std::string& user, const std::string& role) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT 1
           FROM rdb$user_privileges
           WHERE rdb$user = :user_name AND rdb$relation_name = :role_name AND rdb$privilege = 'M')");
    ReadSQL->ParamByName("USER_NAME").SetText(user);
    ReadSQL->ParamByName("ROLE_NAME").SetText(role);
    ReadSQL->Execute();
    return !ReadSQL->Eof();
}

kx::StringList TkxMetadataEditor::GetParkedTriggers(const std::string& view) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(R"(SELECT cnv$name AS name
                                  FROM %s
                                  WHERE cnv$obj_type = 'T' AND cnv$relation_name = :view_name
                                  ORDER BY cnv$id)",
                               {kTable}));
    ReadSQL->ParamByName("VIEW_NAME").SetText(view);
    kx::StringList names;
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next())
        names.push_back(TrimmedField(*ReadSQL, "NAME"));
    return names;
}

std::string TkxMetadataEditor::GetParkedTriggerText(const std::string& trigger) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(R"(SELECT cnv$source AS src
                                  FROM %s
                                  WHERE cnv$obj_type = 'T' AND cnv$name = :trigger_name)",
                               {kTable}));
    ReadSQL->ParamByName("TRIGGER_NAME").SetText(trigger);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) throw std::runtime_error(kx::metadata::NotFoundMessage("Parked trigger", trigger));
    return ReadSQL->FieldByName("SRC").AsText();
}

kx::StringList TkxMetadataEditor::GetParkedGrants() {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(kx::Format(R"(SELECT cnv$obj_type AS kind, cnv$name AS name, cnv$relation_name AS rel,
                                         cnv$grant_text AS lines, cnv$source AS src
                                  FROM %s
                                  WHERE cnv$obj_type IN ('V', 'F', 'G')
                                  ORDER BY cnv$id)",
                               {kTable}));
    kx::StringList grants;
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
        const std::string kind = TrimmedField(*ReadSQL, "KIND");
        if (kind == "G") {
            grants.push_back(ReadSQL->FieldByName("SRC").AsText());
            continue;
        }
        // Privileges on a view or a computed field, kept as grant lines.
        const std::string relation = kind == "F" ? TrimmedField(*ReadSQL, "REL") : "";
        const std::string object = TrimmedField(*ReadSQL, "NAME");
        for (const std::string& line : kx::SplitLines(ReadSQL->FieldByName("LINES").AsText())) {
            grants.push_back(kx::GrantStatement(kx::DecodeGrantLine(line), object, relation, Dialect()));
        }
    }
    return grants;
}
