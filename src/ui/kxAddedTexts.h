// User texts the program added beside the catalog of identifiers, in each shipped language. The catalog's
// identifiers and "languages.ini" keep their fixed set; these follow the language loaded at start.
#pragma once

#include <cstdint>
#include <string>

enum class TkxAddedText : std::uint8_t {
    RestoreAgainWithFixFss,  // %s: the character set
    Count,
};

/// The text in the current language; the Russian text when the language is none of the shipped ones.
std::string GetAddedText(TkxAddedText id);
