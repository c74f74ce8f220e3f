// The language sections of "languages.ini" laid over the text table, and the choice of the start language.
#pragma once

#include <string>

/// Overlays the texts of one section of "languages.ini"; throws EkxConfigFileReadError when it is missing,
/// and std::runtime_error at a part number beyond the 32-bit range (the lines before it stay applied).
void LoadLanguage(const std::string& language);
/// Chooses the start language by the user's locale (Ukrainian, Russian, Belarusian, otherwise English), loads
/// and remembers it; failures leave the default texts in force.
void SelectStartLanguage();
