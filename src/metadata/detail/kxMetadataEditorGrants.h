// Privileges parked as grant lines in CNV$DATA and the GRANT statements that bring them back.
//
// A line is the privilege letter as stored (S, I, U, D, R, ...), the grantee, "=", the grantee's kind number
// as stored (2 trigger, 5 procedure, 8 user, ...), "/COL/" and a column name for a column privilege on a
// view, "/BY/" and the grantor when it was not SYSDBA, and "/WGO/" when granted with grant option:
// SCLERK=8/WGO/, UCLERK=8/COL/AMOUNT, SCLERK=8/BY/ANNA.
#pragma once

#include <string>

namespace kx {

/// One privilege of rdb$user_privileges, names trimmed.
struct Grant {
    std::string Privilege;  // the letter
    std::string Grantee;
    std::string GranteeKind;  // the kind number as text
    std::string Column;       // empty: the whole object
    std::string Grantor;      // empty: SYSDBA, who grants again
    bool WithGrantOption = false;
};

/// The grant line of a privilege, without its line break.
std::string EncodeGrantLine(const Grant& grant);
/// The privilege of a grant line.
Grant DecodeGrantLine(const std::string& line);

/// "GRANT SELECT ON V TO  CLERK WITH GRANT OPTION" for a privilege on a view; with a relation, the privilege
/// on the computed field `object` of that relation: "GRANT UPDATE(C) ON T TO  CLERK ". A grantor other than
/// SYSDBA is named with GRANTED BY. Names are quoted for the dialect where they need it.
std::string GrantStatement(const Grant& grant, const std::string& object, const std::string& relation,
                           int dialect);

}  // namespace kx
