// Helpers shared by the source files of the metadata editor.
#pragma once

#include <string>

#include "base/kxScope.h"
#include "firebird/kxFbStatement.h"

namespace kx::metadata {

/// Closes a statement when the scope ends, also when it is left by an error.
class CloseOnExit {
public:
    explicit CloseOnExit(kx::fb::Statement& statement) : statement_(statement) {}
    ~CloseOnExit();
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    kx::fb::Statement& statement_;
};

/// Switches parameter parsing of a statement on until the scope of the guard it gives ends.
[[nodiscard]] inline auto ParamCheckOn(kx::fb::Statement& statement) {
    statement.SetParamCheck(true);
    return kx::ScopeExit([&statement] { statement.SetParamCheck(false); });
}

/// The grantee's kind of a row of rdb$user_privileges `p`: older servers stored a trigger as grantee with the
/// kind of a view (1), and only what the name is tells them apart.
/// A trigger parked with its view counts as well.
inline constexpr const char* kGranteeKindColumn =
    R"(CASE WHEN p.rdb$user_type = 1
            AND (EXISTS (SELECT 1 FROM rdb$triggers t WHERE t.rdb$trigger_name = p.rdb$user)
                 OR EXISTS (SELECT 1 FROM CNV$DATA c WHERE c.cnv$obj_type = 'T' AND c.cnv$name = p.rdb$user))
         THEN 2
         ELSE p.rdb$user_type
       END)";

/// Trimmed text of a column of the current row.
std::string TrimmedField(const kx::fb::Statement& statement, const char* column);

/// message + " " + the name in double quotes + " not found", as the editor's own errors read.
std::string NotFoundMessage(const std::string& message, const std::string& name);

}  // namespace kx::metadata
