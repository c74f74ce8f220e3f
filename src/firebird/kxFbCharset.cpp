/*
 * Maps a Firebird character set name to one of four ways of converting text, chosen once in the
 * constructor. ToUtf8 and FromUtf8 switch on that choice: the built-in Windows-1251 routines, the
 * platform converter under the name SingleByteConverterName derives, or an unchanged copy.
 */
#include "firebird/kxFbCharset.h"

#include "base/kxText.h"
#include "platform/kxCharset.h"

#include <optional>

namespace kx::fb {
namespace {

// The converter's name of a single-byte Firebird character set: WIN1252 -> CP1252, DOS866 -> CP866,
// ISO8859_5 -> ISO-8859-5, KOI8R -> KOI8-R.
std::optional<std::string> SingleByteConverterName(const std::string& name) {
    const std::string_view iso = "ISO8859_";
    // rfind at position 0 is a prefix test; WIN and DOS names keep their digits, so WIN1252
    // becomes CP1252.
    if (name.rfind("WIN", 0) == 0 || name.rfind("DOS", 0) == 0) return "CP" + name.substr(3);
    if (name.rfind(iso, 0) == 0) return "ISO-8859-" + name.substr(iso.size());
    if (name == "KOI8R") return std::string("KOI8-R");
    if (name == "KOI8U") return std::string("KOI8-U");
    if (name == "TIS620") return std::string("TIS-620");
    return std::nullopt;
}

}  // namespace

// The name is trimmed and upper-cased first, so " win1252" ends up as WIN1252, and then as CP1252
// when the converter knows that name.
Charset::Charset(std::string_view name) : name_(UpperAscii(Trim(name))) {
    if (name_.empty()) name_ = "NONE";
    if (name_ == "UTF8" || name_ == "UNICODE_FSS") {
        kind_ = Kind::Utf8;
    } else if (name_ == "WIN1251" || name_ == "NONE" || name_ == "OCTETS") {
        kind_ = Kind::Cp1251;
    } else if (const auto converter = SingleByteConverterName(name_);
               converter && charset::IsKnown(*converter)) {
        kind_ = Kind::Converter;
        converterName_ = *converter;
    } else {
        kind_ = Kind::PassThrough;
    }
}

std::string Charset::ToUtf8(std::string_view bytes) const {
    switch (kind_) {
        case Kind::Cp1251:
            return Cp1251ToUtf8(bytes);
        case Kind::Converter:
            return charset::Convert(bytes, converterName_, "UTF-8");
        case Kind::Utf8:
        // No conversion: UTF8 text is already the program's encoding, and unknown sets keep their
        // bytes.
        case Kind::PassThrough:
            break;
    }
    return std::string(bytes);
}

std::string Charset::FromUtf8(std::string_view text) const {
    switch (kind_) {
        case Kind::Cp1251:
            return Utf8ToCp1251(text);
        case Kind::Converter:
            return charset::Convert(text, "UTF-8", converterName_);
        case Kind::Utf8:
        case Kind::PassThrough:
            break;
    }
    return std::string(text);
}

}  // namespace kx::fb
