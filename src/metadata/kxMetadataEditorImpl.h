// Helpers shared by the source files of the metadata editor.
#pragma once

#include <string>

#include "engine/kxFbStatement.h"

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

/// Switches parameter parsing of a statement on for the scope and off again at its end.
class ParamCheckOn {
public:
    explicit ParamCheckOn(kx::fb::Statement& statement) : statement_(statement) {
        statement_.SetParamCheck(true);
    }
    ~ParamCheckOn() { statement_.SetParamCheck(false); }
    ParamCheckOn(const ParamCheckOn&) = delete;
    ParamCheckOn& operator=(const ParamCheckOn&) = delete;

private:
    kx::fb::Statement& statement_;
};

/// Name of the work table and its columns.
inline constexpr const char* kWorkTable = "CNV$DATA";

/// Trimmed text of a column of the current row.
std::string TrimmedField(const kx::fb::Statement& statement, const char* column);

/// message + " " + the name in double quotes + " not found", as the editor's own errors read.
std::string NotFoundMessage(const std::string& message, const std::string& name);

}  // namespace kx::metadata
