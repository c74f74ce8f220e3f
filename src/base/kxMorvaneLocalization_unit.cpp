// The process-wide text table and the lines of a language section that overlay it.
#include "base/kxMorvaneLocalization_unit.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <system_error>

#include "base/kxText.h"

namespace {

using LocalizedTable = std::array<std::string, kx::kLocalizedStringCount>;

void FillWithDefaults(LocalizedTable& table) {
    for (int index = 0; index < kx::kLocalizedStringCount; ++index) {
        table[index] = kx::DefaultLocalizedString(static_cast<TkxLocalizedStringID>(index));
    }
}

// Filled on first use, so a text read before the start-up code has run is already the default.
LocalizedTable& LocalizedStrings() {
    static LocalizedTable table = [] {
        LocalizedTable defaults;
        FillWithDefaults(defaults);
        return defaults;
    }();
    return table;
}

std::string& TextsLanguage() {
    static std::string language;
    return language;
}

std::string& CurrentLanguage() {
    static std::string language;
    return language;
}

// Every occurrence, left to right without overlap; ASCII letters match without regard to case.
std::string ReplaceAllText(std::string_view text, std::string_view from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        if (kx::SameTextAscii(text.substr(position, from.size()), from)) {
            result += to;
            position += from.size();
        } else {
            result += text[position++];
        }
    }
    return result;
}

bool IsDecimalDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char character : text) {
        if (character < '0' || character > '9') return false;
    }
    return true;
}

// The table slot a key names; lsEmptyLocalizedEntry for keys that change nothing.
TkxLocalizedStringID TextSlotByName(std::string_view name) {
    const TkxLocalizedStringID id = FindLocalizedStringID(name);
    return id == lsLastID ? lsEmptyLocalizedEntry : id;
}

std::int32_t ParsePartNumber(const std::string& digits, std::string_view key, const std::string& language) {
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw std::runtime_error(
            kx::Format("The part number of the key \"%s\" in the language \"%s\" is out of range",
                       {std::string(key), language}));
    }
    return number;
}

// A blank joins two parts unless the text so far is empty or ends in a blank, a line break or another control
// character (any byte above the blank counts as printable, so UTF-8 letters get the blank too).
void AppendPart(std::string& text, const std::string& part) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > ' ') text += ' ';
    text += part;
}

void ApplyLanguageLine(const std::string& line, const std::string& language) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return;
    const std::string_view key = std::string_view(line).substr(0, equals);
    std::string value = line.substr(equals + 1);
    DecodeTextEscapes(value);

    const std::size_t dot = key.find('.');
    const TkxLocalizedStringID id = TextSlotByName(key.substr(0, dot));
    if (id == lsEmptyLocalizedEntry) return;
    if (dot == std::string_view::npos) {
        SetLocalizedString(id, value);
        return;
    }
    const std::string partText = kx::Trim(key.substr(dot + 1));
    if (!IsDecimalDigits(partText)) return;
    if (ParsePartNumber(partText, key, language) == 1) {
        SetLocalizedString(id, value);
    } else {
        AppendPart(LocalizedStrings()[id], value);
    }
}

}  // namespace

std::string GetLocalizedString(TkxLocalizedStringID id) {
    return id < kx::kLocalizedStringCount ? LocalizedStrings()[id] : std::string();
}

void SetLocalizedString(TkxLocalizedStringID id, const std::string& text) {
    if (id < kx::kLocalizedStringCount) LocalizedStrings()[id] = text;
}

TkxLocalizedStringID FindLocalizedStringID(std::string_view name) {
    if (name.empty()) return lsEmptyLocalizedEntry;
    for (int index = 0; index <= lsLastID; ++index) {
        const auto id = static_cast<TkxLocalizedStringID>(index);
        if (kx::SameTextAscii(kx::LocalizedStringName(id), name)) return id;
    }
    return lsEmptyLocalizedEntry;
}

void DecodeTextEscapes(std::string& text) {
    // Doubled backslashes are parked behind a marker first, so that "\\n" stays a backslash and the letter n.
    constexpr std::string_view kBackslashPair = "\\\\";
    constexpr std::string_view kBackslashPairMarker = "/\\\\/";
    text = ReplaceAllText(text, kBackslashPair, kBackslashPairMarker);
    text = ReplaceAllText(text, "\\n", "\r\n");
    text = ReplaceAllText(text, "\\t", "\t");
    text = ReplaceAllText(text, kBackslashPairMarker, kBackslashPair);
    text = ReplaceAllText(text, kBackslashPair, "\\");
}

std::string GetCurrentLanguage() { return CurrentLanguage(); }

void SetDefaultStrings() {
    FillWithDefaults(LocalizedStrings());
    TextsLanguage().clear();
}

namespace kx {

void ApplyLanguageLines(const std::vector<std::string>& lines, const std::string& language) {
    TextsLanguage() = language;
    // No reset first: an identifier the section does not name keeps its text from before.
    for (const std::string& line : lines) ApplyLanguageLine(line, language);
}

std::string GetTextsLanguage() { return TextsLanguage(); }

void SetCurrentLanguage(const std::string& language) { CurrentLanguage() = language; }

}  // namespace kx
