#include "metadata/detail/kxMetadataEditorGrants.h"

#include "base/kxText.h"
#include "firebird/kxSqlNames.h"

namespace kx {

namespace {

constexpr std::string_view kGrantOptionMark = "/WGO/";
constexpr std::string_view kColumnMark = "/COL/";
constexpr std::string_view kGrantorMark = "/BY/";

std::string PrivilegeWord(const std::string& letter) {
    switch (letter.empty() ? '\0' : letter.front()) {
        case 'S':
            return "SELECT";
        case 'I':
            return "INSERT";
        case 'U':
            return "UPDATE";
        case 'D':
            return "DELETE";
        case 'R':
            return "REFERENCES";
        default:
            return "ALL";
    }
}

// Users and roles need no word; a view as grantee does, or the privilege would go to a user of its name.
std::string GranteeKindWord(const std::string& kind) {
    if (kind == "1") return "VIEW";
    if (kind == "2") return "TRIGGER";
    if (kind == "5") return "PROCEDURE";
    return "";
}

bool EndsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string EncodeGrantLine(const Grant& grant) {
    std::string line = grant.Privilege + grant.Grantee + "=" + grant.GranteeKind;
    if (!grant.Column.empty()) line += std::string(kColumnMark) + grant.Column;
    if (!grant.Grantor.empty()) line += std::string(kGrantorMark) + grant.Grantor;
    if (grant.WithGrantOption) line += kGrantOptionMark;
    return line;
}

Grant DecodeGrantLine(const std::string& line) {
    Grant grant;
    const std::size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    grant.Privilege = name.substr(0, 1);
    grant.Grantee = name.size() > 1 ? name.substr(1) : std::string();
    grant.WithGrantOption = EndsWith(value, kGrantOptionMark);
    if (grant.WithGrantOption) value.resize(value.size() - kGrantOptionMark.size());
    const std::size_t grantor = value.find(kGrantorMark);
    if (grantor != std::string::npos) {
        grant.Grantor = value.substr(grantor + kGrantorMark.size());
        value.resize(grantor);
    }
    const std::size_t column = value.find(kColumnMark);
    if (column != std::string::npos) {
        grant.Column = value.substr(column + kColumnMark.size());
        value.resize(column);
    }
    grant.GranteeKind = value;
    return grant;
}

std::string GrantStatement(const Grant& grant, const std::string& object, const std::string& relation,
                           int dialect) {
    std::string option = grant.WithGrantOption ? "WITH GRANT OPTION" : "";
    // Granted again as the user who granted it, so that the privilege keeps its grantor.
    if (!grant.Grantor.empty()) option += " GRANTED BY " + QuoteIdentifier(grant.Grantor, dialect);
    const std::string grantee = QuoteIdentifier(grant.Grantee, dialect);
    if (relation.empty()) {
        std::string privilege = PrivilegeWord(grant.Privilege);
        if (!grant.Column.empty()) privilege += "(" + QuoteIdentifier(grant.Column, dialect) + ")";
        return Format("GRANT %0:s ON %1:s TO %2:s %3:s %4:s",
                      {privilege, QuoteIdentifier(object, dialect), GranteeKindWord(grant.GranteeKind),
                       grantee, option});
    }
    return Format("GRANT %0:s(%1:s) ON %2:s TO %3:s %4:s %5:s",
                  {PrivilegeWord(grant.Privilege), QuoteIdentifier(object, dialect),
                   QuoteIdentifier(relation, dialect), GranteeKindWord(grant.GranteeKind), grantee, option});
}

}  // namespace kx
