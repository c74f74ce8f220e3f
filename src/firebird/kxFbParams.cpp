#include "firebird/kxFbParams.h"

#include "base/kxText.h"

#include <algorithm>

namespace kx::fb {
namespace {

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The position after a part that is copied unchanged (a literal, a quoted identifier or a comment) starting
// at `start`; `start` itself when none starts there.
std::size_t SkipVerbatim(std::string_view sql, std::size_t start) {
    const char c = sql[start];
    if (c == '\'' || c == '"') {
        // A doubled quote inside stays inside; the search simply goes on past it.
        const std::size_t close = sql.find(c, start + 1);
        return close == std::string_view::npos ? sql.size() : close + 1;
    }
    if (sql.substr(start, 2) == "--") {
        const std::size_t end = sql.find('\n', start);
        return end == std::string_view::npos ? sql.size() : end + 1;
    }
    if (sql.substr(start, 2) == "/*") {
        const std::size_t end = sql.find("*/", start + 2);
        return end == std::string_view::npos ? sql.size() : end + 2;
    }
    return start;
}

// Reads the name after the colon at `colon`; returns the position after it, or `colon` when no name follows.
std::size_t ReadName(std::string_view sql, std::size_t colon, std::string& name) {
    std::size_t position = colon + 1;
    if (position < sql.size() && sql[position] == '"') {
        const std::size_t close = sql.find('"', position + 1);
        if (close == std::string_view::npos || close == position + 1) return colon;
        name = std::string(sql.substr(position + 1, close - position - 1));
        return close + 1;
    }
    while (position < sql.size() && IsNameCharacter(sql[position])) ++position;
    if (position == colon + 1) return colon;
    name = UpperAscii(sql.substr(colon + 1, position - colon - 1));
    return position;
}

}  // namespace

ParsedSql ParseNamedParameters(std::string_view sql) {
    ParsedSql parsed;
    std::size_t position = 0;
    while (position < sql.size()) {
        if (const std::size_t verbatimEnd = SkipVerbatim(sql, position); verbatimEnd != position) {
            parsed.text.append(sql.substr(position, verbatimEnd - position));
            position = verbatimEnd;
            continue;
        }
        std::string name;
        const std::size_t nameEnd = sql[position] == ':' ? ReadName(sql, position, name) : position;
        if (sql[position] == '?' || nameEnd != position) {
            parsed.names.push_back(std::move(name));
            parsed.text += '?';
            position = std::max(nameEnd, position + 1);
        } else {
            parsed.text += sql[position++];
        }
    }
    return parsed;
}

}  // namespace kx::fb
