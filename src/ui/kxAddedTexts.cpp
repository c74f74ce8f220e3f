#include "ui/kxAddedTexts.h"

#include <array>
#include <string_view>

#include "ui/kxMorvaneLocalization_unit.h"

namespace {

constexpr std::size_t kTextCount = static_cast<std::size_t>(TkxAddedText::Count);

// The shipped languages, by their section names in "languages.ini".
struct LanguageTexts {
    std::string_view language;
    std::array<std::string_view, kTextCount> texts;
};

constexpr std::array<LanguageTexts, 4> kTexts{{
    {"Русский",
     {
         "Текст метаданных не является корректным UNICODE_FSS: восстановление повторяется с исправлением из "
         "набора символов %s",
     }},
    {"English",
     {
         "The metadata text is not valid UNICODE_FSS: restoring again, fixing it from character set %s",
     }},
    {"Українська",
     {
         "Текст метаданих не є коректним UNICODE_FSS: відновлення повторюється з виправленням із набору "
         "символів %s",
     }},
    {"Беларуская",
     {
         "Тэкст метаданых не з'яўляецца карэктным UNICODE_FSS: аднаўленне паўтараецца з выпраўленнем з "
         "набору сімвалаў %s",
     }},
}};

}  // namespace

std::string GetAddedText(TkxAddedText id) {
    const auto index = static_cast<std::size_t>(id);
    const std::string language = GetCurrentLanguage();
    for (const LanguageTexts& entry : kTexts) {
        if (entry.language == language) return std::string(entry.texts.at(index));
    }
    return std::string(kTexts.front().texts.at(index));
}
