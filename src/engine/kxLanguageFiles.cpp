#include "engine/kxLanguageFiles.h"

#include <exception>

#include "base/kxMorvaneLocalization_unit.h"
#include "engine/kxMorvaneHelper_unit.h"
#include "platform/kxLocale.h"

namespace {

// The section of "languages.ini" for the language of the user's locale.
std::string StartLanguageName(const std::string& languageCode) {
    if (languageCode == "uk") return "Українська";
    if (languageCode == "ru") return "Русский";
    if (languageCode == "be") return "Беларуская";
    return "English";
}

}  // namespace

void LoadLanguage(const std::string& language) {
    kx::StringList lines;
    TkxConfigFileManager::ReadLanguageSection(language, lines);
    kx::ApplyLanguageLines(lines, language);
}

void SelectStartLanguage() {
    kx::SetCurrentLanguage("");
    const std::string language = StartLanguageName(kx::platform::UserLanguageCode());
    try {
        LoadLanguage(language);
        kx::SetCurrentLanguage(language);
    } catch (const std::exception&) {
        // The program starts with the texts loaded so far; the wizard offers the languages the file has.
    }
}
