// Text helpers: UTF-8 inside the program, Windows-1251 and the console's character set at the edges,
// and the Delphi-style formatter every text with placeholders goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kx {

/// Windows-1251 bytes to UTF-8. Every byte 0x00-0xFF maps to a distinct character, 0x98 (undefined in the
/// code page) included, so that Utf8ToCp1251 gives the same bytes back.
std::string Cp1251ToUtf8(std::string_view bytes);
/// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
/// UTF-8 to Windows-1251; a character the code page lacks becomes '?'.
std::string Utf8ToCp1251(std::string_view text);

/// UTF-8 to the character set of the console (the locale's); unchanged when that is UTF-8.
std::string ToConsole(std::string_view text);
/// The console's character set to UTF-8.
std::string FromConsole(std::string_view bytes);

/// One argument of Format.
using FormatArg = std::variant<std::string, std::int64_t>;

/// Delphi's Format: "%s", "%d", "%0:s", "%1:d", width and precision ("%5d", "%-10s", "%.3d"), "%x", "%%".
/// A placeholder with no matching argument, or of the wrong type, throws std::runtime_error.
std::string Format(std::string_view pattern, const std::vector<FormatArg>& args);

/// Leading and trailing characters up to and including the blank removed (Delphi's Trim).
std::string Trim(std::string_view text);
/// The lines of a text as a string list has them: a line ends at CR, LF or CR LF; no empty line follows the
/// last line break.
std::vector<std::string> SplitLines(std::string_view text);
/// ASCII letters in upper case; other bytes unchanged.
std::string UpperAscii(std::string_view text);
/// Equality with ASCII letters compared without regard to case.
bool SameTextAscii(std::string_view a, std::string_view b);
/// Equality without regard to case, Cyrillic letters included.
bool SameText(std::string_view a, std::string_view b);
/// The capital of a letter the Windows-1251 code page knows (Latin and Cyrillic); other code points
/// unchanged.
char32_t UpperLetter(char32_t cp);
/// Upper case of every letter the Windows-1251 code page knows (Latin and Cyrillic).
std::string UpperText(std::string_view text);

}  // namespace kx

/// The first lineLimit lines of the text, then a line "..." when there were more; each line ends in CR LF.
/// A line ends at CR, LF or CR LF. Never fails.
std::string LimitTextLines(const std::string& text, int lineLimit);
