// Character-set conversion between named encodings, and the console's encoding.
#pragma once

#include <string>
#include <string_view>

namespace kx::charset {

/// Converts bytes from one encoding to another (iconv names such as "CP866", "UTF-8"); characters the target
/// lacks become '?'. Throws std::runtime_error when either encoding is unknown.
std::string Convert(std::string_view bytes, const std::string& from, const std::string& to);
/// Whether the encoding name is known to the converter.
bool IsKnown(const std::string& encoding);
/// Takes the environment's locale for the process's character set; where none is set (plain "C"), UTF-8.
/// A Firebird engine turns every file name from that character set to UTF-8 and back before it opens the
/// file: ASCII would refuse any name with a letter beyond it. Call once at start, before any engine is
/// loaded.
void SelectProcessEncoding();
/// The encoding of the console (the process locale's character set), e.g. "UTF-8" or "CP866".
std::string ConsoleEncoding();

}  // namespace kx::charset
