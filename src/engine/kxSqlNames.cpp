#include "engine/kxSqlNames.h"

namespace kx {
namespace {

bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

bool IsPlainIdentifier(const std::string& name) {
    if (name.empty() || !IsUpperLetter(name.front())) return false;
    for (const char c : name) {
        const bool plain = IsUpperLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string QuoteIdentifier(const std::string& name, int dialect) {
    if (dialect == 1 || IsPlainIdentifier(name)) return name;
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string StoredName(std::string_view padded) {
    const std::size_t end = padded.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view() : padded.substr(0, end + 1));
}

}  // namespace kx
