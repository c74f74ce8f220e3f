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
/// The encoding of the console (the locale's character set), e.g. "UTF-8" or "CP866".
std::string ConsoleEncoding();

}  // namespace kx::charset
