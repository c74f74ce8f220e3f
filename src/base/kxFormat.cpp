// Delphi's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with types d, u, x and s.
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "base/kxText.h"

namespace kx {
namespace {

struct Placeholder {
    int index = -1;  // -1: the next argument
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    char type = 0;
};

[[noreturn]] void FormatError(std::string_view pattern) {
    throw std::runtime_error("Format '" + std::string(pattern) + "' invalid or incompatible with argument");
}

class Parser {
public:
    Parser(std::string_view pattern, const std::vector<FormatArg>& args) : pattern_(pattern), args_(args) {}

    std::string Run() {
        std::string out;
        while (pos_ < pattern_.size()) {
            const char c = pattern_[pos_++];
            if (c != '%') {
                out += c;
            } else if (Peek() == '%') {
                ++pos_;
                out += '%';
            } else {
                out += Render(ReadPlaceholder());
            }
        }
        return out;
    }

private:
    char Peek() const { return pos_ < pattern_.size() ? pattern_[pos_] : '\0'; }

    // A number, "*" (taken from the arguments) or nothing (-1).
    int ReadNumber() {
        if (Peek() == '*') {
            ++pos_;
            return static_cast<int>(IntegerArgument(next_++));
        }
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) return -1;
        int value = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
            value = value * 10 + (pattern_[pos_++] - '0');
            if (value > 1000000) FormatError(pattern_);
        }
        return value;
    }

    Placeholder ReadPlaceholder() {
        Placeholder p;
        int number = ReadNumber();
        if (Peek() == ':') {
            ++pos_;
            p.index = number < 0 ? 0 : number;
            number = -1;
        }
        if (number < 0 && Peek() == '-') {
            ++pos_;
            p.leftAlign = true;
        }
        p.width = number >= 0 ? number : ReadNumber();
        if (Peek() == '.') {
            ++pos_;
            p.precision = ReadNumber();
        }
        if (pos_ >= pattern_.size()) FormatError(pattern_);
        p.type = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern_[pos_++])));
        return p;
    }

    const FormatArg& Argument(std::size_t index) const {
        if (index >= args_.size()) FormatError(pattern_);
        return args_[index];
    }

    std::int64_t IntegerArgument(std::size_t index) const {
        const auto* value = std::get_if<std::int64_t>(&Argument(index));
        if (!value) FormatError(pattern_);
        return *value;
    }

    std::string Render(const Placeholder& p) {
        if (p.index >= 0) next_ = static_cast<std::size_t>(p.index);
        const std::size_t index = next_++;
        std::string text;
        switch (p.type) {
            case 's': {
                const auto* value = std::get_if<std::string>(&Argument(index));
                if (!value) FormatError(pattern_);
                text = p.precision >= 0 ? value->substr(0, static_cast<std::size_t>(p.precision)) : *value;
                break;
            }
            case 'd':
            case 'u':
            case 'x':
                text = RenderInteger(IntegerArgument(index), p);
                break;
            default:
                FormatError(pattern_);
        }
        if (p.width > 0 && text.size() < static_cast<std::size_t>(p.width)) {
            const std::string pad(static_cast<std::size_t>(p.width) - text.size(), ' ');
            text = p.leftAlign ? text + pad : pad + text;
        }
        return text;
    }

    static std::string RenderInteger(std::int64_t value, const Placeholder& p) {
        const bool negative = p.type == 'd' && value < 0;
        const auto magnitude =
            negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        char digits[32];
        std::snprintf(digits, sizeof digits, p.type == 'x' ? "%llX" : "%llu",
                      static_cast<unsigned long long>(magnitude));
        std::string text = digits;
        if (p.precision > 0 && text.size() < static_cast<std::size_t>(p.precision)) {
            text.insert(0, static_cast<std::size_t>(p.precision) - text.size(), '0');
        }
        return negative ? "-" + text : text;
    }

    std::string_view pattern_;
    const std::vector<FormatArg>& args_;
    std::size_t pos_ = 0;
    std::size_t next_ = 0;
};

}  // namespace

std::string Format(std::string_view pattern, const std::vector<FormatArg>& args) {
    return Parser(pattern, args).Run();
}

}  // namespace kx
