#include "platform/kxRegistry.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "platform/kxEnvironment.h"
#include "platform/kxFileSystem.h"

namespace kx::platform {
namespace {

constexpr const char* kRegistryVariable = "MORVANE_REGISTRY";
constexpr const char* kDefaultRegistryFile = "/etc/morvane/registry.ini";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameAscii(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view WithoutLeadingBackslash(std::string_view keyPath) {
    if (keyPath.starts_with('\\')) keyPath.remove_prefix(1);
    return keyPath;
}

// The registry file's text; empty when it is missing or cannot be read.
std::string RegistryText() {
    const std::string path = GetEnvironment(kRegistryVariable).value_or(kDefaultRegistryFile);
    if (!fs::FileExists(path)) return {};
    try {
        std::string text = fs::ReadFile(path);
        if (text.starts_with(kByteOrderMark)) text.erase(0, kByteOrderMark.size());
        return text;
    } catch (const std::runtime_error&) {
        // A registry that cannot be read holds no keys for this process, as a key without read access.
        return {};
    }
}

}  // namespace

std::optional<std::string> ReadMachineRegistryString(std::string_view keyPath, std::string_view valueName) {
    const std::string_view wantedKey = WithoutLeadingBackslash(keyPath);
    std::istringstream lines(RegistryText());
    bool inKey = false;
    for (std::string line; std::getline(lines, line);) {
        const std::string_view entry = TrimBlanks(line);
        if (entry.starts_with('[') && entry.ends_with(']')) {
            inKey = SameAscii(WithoutLeadingBackslash(entry.substr(1, entry.size() - 2)), wantedKey);
            continue;
        }
        const auto equals = entry.find('=');
        if (inKey && equals != std::string_view::npos &&
            SameAscii(TrimBlanks(entry.substr(0, equals)), valueName)) {
            return std::string(TrimBlanks(entry.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

}  // namespace kx::platform
