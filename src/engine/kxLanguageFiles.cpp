#include "engine/kxLanguageFiles.h"

#include <charconv>
#include <exception>
#include <string_view>

#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxMorvaneHelper_unit.h"

namespace {

// The start language follows this keyboard layout; being fixed, it always selects "Українська".
constexpr std::string_view kStartKeyboardLayout = "00000422";

std::string LanguageNameForLayout(std::string_view layout) {
    unsigned int layoutId = 0;
    std::from_chars(layout.data(), layout.data() + layout.size(), layoutId, 16);
    switch (layoutId & 0x3FF) {  // the primary language identifier
        case 0x19:
            return "Русский";
        case 0x22:
            return "Українська";
        case 0x23:
            return "Беларуская";
        default:
            return "English";
    }
}

}  // namespace

void LoadLanguage(const std::string& language) {
    TStringList lines;
    TkxConfigFileManager::ReadLanguageSection(language, lines);
    ApplyLanguageLines(lines, language);
}

void SelectStartLanguage() {
    SetCurrentLanguage("");
    const std::string language = LanguageNameForLayout(kStartKeyboardLayout);
    try {
        LoadLanguage(language);
        SetCurrentLanguage(language);
    } catch (const std::exception&) {
        // The program starts with the texts loaded so far; the wizard offers the languages the file has.
    }
}
