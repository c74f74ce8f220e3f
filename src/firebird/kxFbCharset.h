// Text between a Firebird character set and the program's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kx::fb {

/// The conversion for one character set: none for UTF8 and UNICODE_FSS; Windows-1251 for WIN1251, NONE and
/// OCTETS (bytes without a character set are taken in the program's single-byte code page, which maps every
/// byte and so loses nothing); the system converter for the other single-byte sets; bytes passed through for
/// character sets it does not know.
class Charset {
public:
    /// The name as Firebird spells it, in any case; empty means NONE.
    explicit Charset(std::string_view name = {});

    /// Upper-case name, "NONE" for none.
    const std::string& Name() const { return name_; }
    std::string ToUtf8(std::string_view bytes) const;
    std::string FromUtf8(std::string_view text) const;

private:
    enum class Kind { Utf8, Cp1251, Converter, PassThrough };

    std::string name_;
    Kind kind_ = Kind::Cp1251;
    std::string converterName_;
};

}  // namespace kx::fb
