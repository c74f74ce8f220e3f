// The SQL texts that re-define procedures, triggers, views and computed fields, read from the system tables.
#include <stdexcept>

#include "base/kxText.h"
#include "firebird/kxFbStatement.h"
#include "metadata/detail/kxMetadataEditorImpl.h"
#include "metadata/detail/kxMetadataEditorTypes.h"
#include "metadata/kxMetadataEditor_unit.h"

using kx::metadata::CloseOnExit;
using kx::metadata::NotFoundMessage;
using kx::metadata::TrimmedField;

namespace {

// The table whose columns column() in GetProcedureParamText asks SystemColumnOrNull for.
constexpr const char* kParameterTable = "RDB$PROCEDURE_PARAMETERS";

// Copies the type description of the current row into a DomainType for GetFieldTypeText. The query
// must supply every alias read here. The size aliases FPRECISION, FSCALE, FLENGTH and FCHARLENGTH
// come from FieldSizeColumns, the others are listed by the queries themselves.
kx::DomainType ReadDomainType(const kx::fb::Statement& query) {
    kx::DomainType type;
    type.FieldType = query.FieldByName("FFIELDTYPE").AsInteger();
    type.SubType = query.FieldByName("FSUBTYPE").AsInteger();
    type.Precision = query.FieldByName("FPRECISION").AsInteger();
    type.Scale = query.FieldByName("FSCALE").AsInteger();
    type.Length = query.FieldByName("FLENGTH").AsInteger();
    type.CharacterLength = query.FieldByName("FCHARLENGTH").AsText();
    type.BytesPerCharacter = query.FieldByName("BYTESPERCHAR").AsInteger();
    type.SegmentLength = query.FieldByName("SEGLENGTH").AsText();
    type.CharacterSet = TrimmedField(query, "CHARSET");
    // The character set's own collation is not named: it is what the set brings anyway.
    if (query.FieldByName("COLLID").AsInteger() != 0) type.Collation = TrimmedField(query, "COLLATION");
    return type;
}

}  // namespace

// Returns an ALTER PROCEDURE statement made of the stored name, the parameter text from
// GetProcedureParamText and the stored body after AS. Throws when no procedure of that name passes
// StandaloneProcedureCondition.
std::string TkxMetadataEditor::GetProcedureText(const std::string& procedure) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT rdb$procedure_source AS FuncSource, rdb$procedure_name AS stored_name
           FROM rdb$procedures
           WHERE UPPER(rdb$procedure_name) = UPPER(:procedure_name) )" +
        StandaloneProcedureCondition("AND", ""));
    ReadSQL->ParamByName("PROCEDURE_NAME").SetText(procedure);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) {
        throw std::runtime_error(
            NotFoundMessage("TkxMetadataEditor.GetProcedureText\r\n  Stored procedure", procedure));
    }
    // The name as stored: a quoted name must keep its case, and the parameters are found by it.
    const std::string name = TrimmedField(*ReadSQL, "STORED_NAME");
    // The braced list is evaluated left to right, so FUNCSOURCE is read from ReadSQL after
    // GetProcedureParamText has run on its own statement.
    return kx::Format("ALTER PROCEDURE %s %s AS\r\n%s",
                      {Quote(name), GetProcedureParamText(name), TrimmedField(*ReadSQL, "FUNCSOURCE")});
}

// Builds the input and output parameter lists of procedure, which must be the stored name because
// it is compared exactly. One statement runs twice, with parameter type 0 for inputs and 1 for
// outputs. The two parts are joined by CRLF, which stays even when a part is empty.
std::string TkxMetadataEditor::GetProcedureParamText(const std::string& procedure) {
    kx::fb::Statement parameters(Database, DefaultTransaction);
    // What the structure keeps of a parameter beyond its type: defaults from 2.0, NOT NULL, collations and
    // TYPE OF from 2.1, TYPE OF COLUMN from 2.5.
    const auto column = [this](const char* name, const char* nullType) {
        return SystemColumnOrNull(kParameterTable, name, "pr", nullType);
    };
    // Takes the parameter's own collation, else its domain's, else 0. The same expression serves
    // as the collid column and as the join condition, so the collation name that is read belongs
    // to that id.
    const std::string collationId =
        "COALESCE(" + column("RDB$COLLATION_ID", "INTEGER") + ", f.rdb$collation_id, 0)";
    // notnull adds the parameter's own flag to the flag of an implicit RDB$ domain, so any value
    // above 0 means NOT NULL; example: an own flag of NULL and a domain flag of 1 give 0 + 1 = 1.
    // defsource takes the parameter's own default first and the implicit domain's default second.
    parameters.SetSQL(
        std::string(" SELECT pr.rdb$parameter_name AS pname, pr.rdb$field_source AS domain_name, ") +
        // Up to 2.1 a parameter's default and NOT NULL lay in its own (implicit) domain.
        "COALESCE(" + column("RDB$NULL_FLAG", "INTEGER") +
        ", 0) + CASE WHEN pr.rdb$field_source STARTING 'RDB$'"
        " THEN COALESCE(f.rdb$null_flag, 0) ELSE 0 END AS notnull, COALESCE(" +
        column("RDB$DEFAULT_SOURCE", "VARCHAR(1)") +
        ", CASE WHEN pr.rdb$field_source STARTING 'RDB$' THEN f.rdb$default_source END) AS defsource, " +
        column("RDB$PARAMETER_MECHANISM", "INTEGER") + " AS mechanism, " +
        column("RDB$RELATION_NAME", "VARCHAR(1)") + " AS type_of_relation, " +
        column("RDB$FIELD_NAME", "VARCHAR(1)") +
        " AS type_of_field,   f.rdb$field_type AS ffieldtype, f.rdb$field_sub_type AS fsubtype,"
        "   " +
        FieldSizeColumns() +
        ", f.rdb$segment_length AS seglength,"
        "   cs.rdb$character_set_name AS charset, cs.rdb$bytes_per_character AS bytesperchar,"
        "   cl.rdb$collation_name AS collation, " +
        collationId +
        " AS collid  FROM rdb$procedure_parameters pr"
        "   JOIN rdb$fields f ON f.rdb$field_name = pr.rdb$field_source"
        "   LEFT JOIN rdb$character_sets cs ON cs.rdb$character_set_id = f.rdb$character_set_id"
        "   LEFT JOIN rdb$collations cl ON cl.rdb$character_set_id = f.rdb$character_set_id"
        "     AND cl.rdb$collation_id = " +
        collationId + "  WHERE pr.rdb$procedure_name = :pn AND pr.rdb$parameter_type = :pt " +
        StandaloneProcedureCondition("AND", "pr.") + " ORDER BY pr.rdb$parameter_number ASC ");
    parameters.ParamByName("pn").SetText(procedure);
    parameters.ParamByName("pt").SetInteger(0);
    std::string text = ReadParameterPart(parameters, false) + "\r\n";
    // The statement can run again with the new type because ReadParameterPart closed it after
    // reading the inputs.
    parameters.ParamByName("pt").SetInteger(1);
    return text + ReadParameterPart(parameters, true);
}

// Lists the rows as indented declarations, one per line, separated by commas and opened by ( or
// RETURNS ( at the first row. No rows give an empty string. The guard closes the statement when
// done or on throw. Example: inputs A and B give three lines, (, then A with a comma, then B
// followed by ).
std::string TkxMetadataEditor::ReadParameterPart(kx::fb::Statement& parameters, bool output) {
    CloseOnExit close(parameters);
    std::string part;
    for (parameters.Execute(); !parameters.Eof(); parameters.Next()) {
        if (part.empty()) {
            part = output ? "RETURNS ( \r\n" : "(\r\n";
        } else {
            part += ",\r\n";
        }
        part += "    " + Quote(TrimmedField(parameters, "PNAME")) + " " + ParameterDeclaration(parameters);
    }
    if (!part.empty()) part += output ? ")\r\n" : ")";
    return part;
}

// Declares one parameter from the current row. A given relation gives TYPE OF COLUMN, a named
// domain is used as it is, and an implicit RDB$ domain gets its type spelled out. NOT NULL and
// then the default follow.
std::string TkxMetadataEditor::ParameterDeclaration(const kx::fb::Statement& parameter) {
    const std::string domain = TrimmedField(parameter, "DOMAIN_NAME");
    const std::string relation = TrimmedField(parameter, "TYPE_OF_RELATION");
    std::string text;
    if (!relation.empty()) {
        text = "TYPE OF COLUMN " + Quote(relation) + "." + Quote(TrimmedField(parameter, "TYPE_OF_FIELD"));
    } else if (!domain.starts_with("RDB$")) {
        // A parameter declared by a domain keeps the domain: its NOT NULL and CHECK come with it.
        text = (parameter.FieldByName("MECHANISM").AsInteger() == 1 ? "TYPE OF " : "") + Quote(domain);
    } else {
        text = GetFieldTypeText(ReadDomainType(parameter));
    }
    if (parameter.FieldByName("NOTNULL").AsInteger() > 0) text += " NOT NULL";
    const std::string defaultValue = TrimmedField(parameter, "DEFSOURCE");
    // The stored default text is appended as it is, with no keyword added.
    if (!defaultValue.empty()) text += " " + defaultValue;
    return text;
}

// Returns ALTER TRIGGER with the quoted stored name and, on the next line, the stored trigger
// source. Throws when no trigger matches the name without regard to case.
std::string TkxMetadataEditor::GetTriggerText(const std::string& trigger) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT rdb$trigger_source AS FuncSource, rdb$trigger_name AS stored_name
           FROM rdb$triggers
           WHERE UPPER(rdb$trigger_name) = UPPER(:trigger_name))");
    ReadSQL->ParamByName("TRIGGER_NAME").SetText(trigger);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) {
        throw std::runtime_error(NotFoundMessage("TkxMetadataEditor.GetTriggerText\r\n  Trigger", trigger));
    }
    return kx::Format("ALTER TRIGGER %s\r\n%s",
                      {Quote(TrimmedField(*ReadSQL, "STORED_NAME")), TrimmedField(*ReadSQL, "FUNCSOURCE")});
}

// Returns an ALTER TABLE ADD COMPUTED BY statement for a computed field of relation, using its
// stored names and type. Throws when the field does not exist or is not computed.
std::string TkxMetadataEditor::GetComputedFieldText(const std::string& relation, const std::string& field) {
    CloseOnExit close(*ReadSQL);
    // The type goes with the expression: derived again under another connection character set, a text's
    // character set could change.
    ReadSQL->SetSQL(
        R"(SELECT f.rdb$computed_source AS field_source, rf.rdb$relation_name AS stored_relation,
                  rf.rdb$field_name AS stored_field, f.rdb$field_type AS ffieldtype,
                  f.rdb$field_sub_type AS fsubtype, )" +
        FieldSizeColumns() + R"(,
                  f.rdb$segment_length AS seglength,
                  cs.rdb$character_set_name AS charset, cs.rdb$bytes_per_character AS bytesperchar,
                  cl.rdb$collation_name AS collation, COALESCE(f.rdb$collation_id, 0) AS collid
           FROM rdb$relation_fields rf
             JOIN rdb$fields f ON f.rdb$field_name = rf.rdb$field_source
             LEFT JOIN rdb$character_sets cs ON cs.rdb$character_set_id = f.rdb$character_set_id
             LEFT JOIN rdb$collations cl ON cl.rdb$character_set_id = f.rdb$character_set_id
               AND cl.rdb$collation_id = f.rdb$collation_id
           WHERE UPPER(rf.rdb$relation_name) = UPPER(:rel_name)
             AND UPPER(rf.rdb$field_name) = UPPER(:field_name)
             AND NOT f.rdb$computed_source IS NULL)");
    ReadSQL->ParamByName("REL_NAME").SetText(relation);
    ReadSQL->ParamByName("FIELD_NAME").SetText(field);
    ReadSQL->Execute();
    if (ReadSQL->Eof()) {
        throw std::runtime_error(NotFoundMessage("TkxMetadataEditor.GetComputedFieldText\r\n  Computed field",
                                                 relation + "." + field));
    }
    // Old servers left some text types without a length; the server derives those again.
    const kx::DomainType type = ReadDomainType(*ReadSQL);
    // Example: a text field stored with length 0 gives ALTER TABLE T ADD F COMPUTED BY and the
    // expression, with no type. With a length above 0, the type text and a space come before
    // COMPUTED BY.
    const bool textWithoutLength = (type.FieldType == 14 || type.FieldType == 37) && type.Length <= 0;
    return kx::Format(
        "ALTER TABLE %0:s ADD %1:s %2:sCOMPUTED BY %3:s",
        {Quote(TrimmedField(*ReadSQL, "STORED_RELATION")), Quote(TrimmedField(*ReadSQL, "STORED_FIELD")),
         textWithoutLength ? std::string() : GetFieldTypeText(type) + " ",
         TrimmedField(*ReadSQL, "FIELD_SOURCE")});
}

// Returns a CREATE OR ALTER VIEW statement made of the stored name, the column list and the
// trimmed view source.
std::string TkxMetadataEditor::GetViewText(const std::string& view) {
    std::string source;
    std::string name;
    {
        // The block ends before GetViewParamText sets new SQL on ReadSQL. The values are copied
        // out first and this query is closed.
        CloseOnExit close(*ReadSQL);
        ReadSQL->SetSQL(
            R"(SELECT rdb$view_source AS view_source, rdb$relation_name AS stored_name
               FROM rdb$relations
               WHERE UPPER(rdb$relation_name) = UPPER(:view_name)
                 AND NOT rdb$view_source IS NULL)");
        ReadSQL->ParamByName("VIEW_NAME").SetText(view);
        ReadSQL->Execute();
        if (!ReadSQL->Eof()) {
            source = ReadSQL->FieldByName("VIEW_SOURCE").AsText();
            name = TrimmedField(*ReadSQL, "STORED_NAME");
        }
    }
    // An empty source is handled like a missing view and throws.
    if (source.empty())
        throw std::runtime_error(NotFoundMessage("TkxMetadataEditor.GetViewText\r\n  View", view));
    return kx::Format("CREATE OR ALTER VIEW %s%s\r\nAS\r\n%s",
                      {Quote(name), GetViewParamText(view), kx::Trim(source)});
}

// Returns the view's columns inside parentheses, one quoted name per line in stored position
// order. Throws when the name matches no view or the view has no columns. Example: columns A and B
// give (, then A with a comma, then B followed by ).
std::string TkxMetadataEditor::GetViewParamText(const std::string& view) {
    CloseOnExit close(*ReadSQL);
    ReadSQL->SetSQL(
        R"(SELECT rf.rdb$field_name AS field_name
           FROM rdb$relations r
             JOIN rdb$relation_fields rf ON rf.rdb$relation_name = r.rdb$relation_name
           WHERE UPPER(r.rdb$relation_name) = UPPER(:view_name)
             AND NOT r.rdb$view_source IS NULL
           ORDER BY rf.rdb$field_position ASC)");
    ReadSQL->ParamByName("VIEW_NAME").SetText(view);
    std::string text;
    for (ReadSQL->Execute(); !ReadSQL->Eof(); ReadSQL->Next()) {
        text += text.empty() ? "(\r\n" : ",\r\n";
        text += "  " + Quote(TrimmedField(*ReadSQL, "FIELD_NAME"));
    }
    if (text.empty()) {
        throw std::runtime_error(NotFoundMessage("TkxMetadataEditor.GetViewParamText\r\n  View", view));
    }
    return text + ")";
}
