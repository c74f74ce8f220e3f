#include "base/kxIniFile.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "base/kxText.h"
#include "platform/kxFileSystem.h"

namespace kx {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The file as UTF-8 lines, and how it was encoded on disk.
struct Document {
    bool utf8 = false;
    std::vector<std::string> lines;
};

struct KeyLine {
    std::string key;
    std::string value;
};

Document Load(const std::string& path) {
    Document doc;
    if (!fs::FileExists(path)) return doc;
    std::string text = fs::ReadFile(path);
    if (text.starts_with(kByteOrderMark)) {
        doc.utf8 = true;
        text.erase(0, kByteOrderMark.size());
    } else {
        text = Cp1251ToUtf8(text);
    }
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        doc.lines.push_back(std::move(line));
    }
    return doc;
}

void Save(const std::string& path, const Document& doc) {
    std::string text;
    for (const auto& line : doc.lines) text += line + "\r\n";
    const std::string bytes = doc.utf8 ? std::string(kByteOrderMark) + text : Utf8ToCp1251(text);
    fs::ReplaceFile(path, bytes);
}

std::optional<std::string> SectionName(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (!trimmed.starts_with('[')) return std::nullopt;
    const auto close = trimmed.find(']');
    return Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A key line of a section body; blank lines and ";" comments are none.
std::optional<KeyLine> ParseKeyLine(const std::string& line) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.starts_with(';')) return std::nullopt;
    const auto equals = trimmed.find('=');
    if (equals == std::string::npos) return KeyLine{trimmed, {}};
    return KeyLine{Trim(trimmed.substr(0, equals)), Unquote(Trim(trimmed.substr(equals + 1)))};
}

std::string LimitLength(const std::string& value) {
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < value.size(); ++pos) {
        if ((static_cast<unsigned char>(value[pos]) & 0xC0) == 0x80) continue;
        if (characters++ == IniFile::MaxValueLength) return value.substr(0, pos);
    }
    return value;
}

// [first, last) line indexes of each occurrence of a section: its header and body.
struct Span {
    std::size_t header;
    std::size_t end;
};

std::vector<Span> FindSections(const Document& doc, const std::string& section) {
    std::vector<Span> spans;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        const auto name = SectionName(doc.lines[i]);
        if (!name) continue;
        if (!spans.empty() && spans.back().end == doc.lines.size()) spans.back().end = i;
        if (SameText(*name, section)) spans.push_back({i, doc.lines.size()});
    }
    return spans;
}

// Line indexes of the keys in the first occurrence of a section.
std::vector<std::size_t> KeyLines(const Document& doc, const std::string& section) {
    std::vector<std::size_t> result;
    const auto spans = FindSections(doc, section);
    if (spans.empty()) return result;
    for (std::size_t i = spans.front().header + 1; i < spans.front().end; ++i) {
        if (ParseKeyLine(doc.lines[i])) result.push_back(i);
    }
    return result;
}

std::optional<std::size_t> FindKeyLine(const Document& doc, const std::string& section,
                                       const std::string& key) {
    for (const std::size_t i : KeyLines(doc, section)) {
        if (SameText(ParseKeyLine(doc.lines[i])->key, key)) return i;
    }
    return std::nullopt;
}

// Drops every occurrence of the section; returns where the first one stood.
std::optional<std::size_t> RemoveSections(Document& doc, const std::string& section) {
    const auto spans = FindSections(doc, section);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(it->end));
    }
    if (spans.empty()) return std::nullopt;
    return spans.front().header;
}

}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& line : Load(path_).lines) {
        const auto name = SectionName(line);
        if (!name) continue;
        bool seen = false;
        for (const auto& known : names) seen = seen || SameText(known, *name);
        if (!seen) names.push_back(*name);
    }
    return names;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    const Document doc = Load(path_);
    std::vector<std::string> keys;
    for (const std::size_t i : KeyLines(doc, section)) keys.push_back(ParseKeyLine(doc.lines[i])->key);
    return keys;
}

std::vector<std::string> IniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> lines;
    for (const auto& key : ReadSection(section)) lines.push_back(key + "=" + ReadString(section, key));
    return lines;
}

bool IniFile::SectionExists(const std::string& section) const {
    return !KeyLines(Load(path_), section).empty();
}

bool IniFile::SectionHeaderExists(const std::string& section) const {
    return !FindSections(Load(path_), section).empty();
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return FindKeyLine(Load(path_), section, key).has_value();
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
    const Document doc = Load(path_);
    const auto line = FindKeyLine(doc, section, key);
    if (!line) return fallback;
    return LimitLength(ParseKeyLine(doc.lines[*line])->value);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
    const std::string text = ReadString(section, key);
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    try {
        std::size_t used = 0;
        const long long value = std::stoll(hex ? text.substr(2) : text, &used, hex ? 16 : 10);
        if (used != text.size() - (hex ? 2 : 0) || value < INT32_MIN || value > INT32_MAX) return fallback;
        return static_cast<int>(value);
    } catch (const std::exception&) {
        // A value that is no number reads as a missing one, as in the files' Windows origin.
        return fallback;
    }
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Document doc = Load(path_);
    if (const auto line = FindKeyLine(doc, section, key)) {
        doc.lines[*line] = ParseKeyLine(doc.lines[*line])->key + "=" + value;
    } else if (const auto spans = FindSections(doc, section); !spans.empty()) {
        std::size_t at = spans.front().end;
        while (at > spans.front().header + 1 && Trim(doc.lines[at - 1]).empty()) --at;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), key + "=" + value);
    } else {
        if (!doc.lines.empty() && !Trim(doc.lines.back()).empty()) doc.lines.emplace_back();
        doc.lines.push_back("[" + section + "]");
        doc.lines.push_back(key + "=" + value);
    }
    Save(path_, doc);
}

void IniFile::EraseSection(const std::string& section) {
    Document doc = Load(path_);
    if (RemoveSections(doc, section)) Save(path_, doc);
}

void IniFile::ReplaceSection(const std::string& section,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
    Document doc = Load(path_);
    std::vector<std::string> block{"[" + section + "]"};
    for (const auto& [key, value] : entries) block.push_back(key + "=" + value);
    auto at = RemoveSections(doc, section);
    if (!at) {
        if (!doc.lines.empty() && !Trim(doc.lines.back()).empty()) doc.lines.emplace_back();
        at = doc.lines.size();
    }
    if (*at < doc.lines.size() && !Trim(doc.lines[*at]).empty()) block.emplace_back();  // keep sections apart
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(*at), block.begin(), block.end());
    Save(path_, doc);
}

}  // namespace kx
