// INI files with the semantics of the Windows private-profile functions: sections and keys without regard to
// case, the first occurrence wins, values up to 2047 characters, a section present only while it holds a key.
// Files are Windows-1251 on disk (UTF-8 when they start with a byte-order mark); every call reads or writes
// the file anew, and a write keeps everything else in the file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kx {

class IniFile {
public:
    /// The longest value a read returns, in characters.
    static constexpr std::size_t MaxValueLength = 2047;

    explicit IniFile(std::string path);

    const std::string& Path() const { return path_; }

    /// Section names in file order, each once (empty sections too); empty when the file is missing.
    std::vector<std::string> ReadSections() const;
    /// Key names of a section in file order, repeated keys included; comment lines (";") are no keys.
    std::vector<std::string> ReadSection(const std::string& section) const;
    /// The "key=value" lines of a section in file order; a repeated key carries its first value.
    std::vector<std::string> ReadSectionValues(const std::string& section) const;
    /// Whether the section holds at least one key.
    bool SectionExists(const std::string& section) const;
    /// Whether a header of the section stands in the file, with or without keys.
    bool SectionHeaderExists(const std::string& section) const;
    /// Whether the key is among the keys of the section.
    bool ValueExists(const std::string& section, const std::string& key) const;
    /// The first value of the key, or `fallback` when absent.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& fallback = {}) const;
    /// The value as a decimal or "0x" hexadecimal integer; `fallback` when absent or not a number.
    int ReadInteger(const std::string& section, const std::string& key, int fallback) const;

    /// Sets the key's value (its first occurrence), adding key or section when missing. Creates the file.
    /// Throws std::runtime_error naming the file and the system's reason when it cannot be written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    /// Removes every occurrence of the section with its lines; nothing happens when it is absent.
    void EraseSection(const std::string& section);
    /// Replaces every occurrence of the section by one holding these keys and values, in order, at the place
    /// of the first occurrence (at the end when absent). An empty list leaves the bare header.
    void ReplaceSection(const std::string& section,
                        const std::vector<std::pair<std::string, std::string>>& entries);

private:
    std::string path_;
};

}  // namespace kx
