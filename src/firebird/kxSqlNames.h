// Identifiers read from a database, put into generated SQL.
#pragma once

#include <string>
#include <string_view>

namespace kx {

/// The name as it goes into SQL text: a plain upper-case identifier ([A-Z][A-Z0-9_$]*) that is no reserved
/// word of Firebird 2.5 or 3.0 stays as it is; any other name is put in double quotes with inner double
/// quotes doubled. Dialect 1 knows no quoted identifiers, so there every name stays as it is. The name is
/// taken as given (trim trailing blanks first).
std::string QuoteIdentifier(const std::string& name, int dialect);

/// A name read from a CHAR column of the system tables without its padding. Leading blanks stay: in a quoted
/// name they are part of it.
std::string StoredName(std::string_view padded);

}  // namespace kx
