/*
 * Converts text between Windows-1251 bytes, UTF-8 and the console's encoding, and upper-cases,
 * compares, trims and splits it. The private decoder NextCodePoint and encoder AppendUtf8 do every
 * UTF-8 step: Cp1251ToUtf8 maps high bytes through kCp1251High, Utf8ToCp1251 goes back through
 * EncodeCp1251, and UpperText decodes, folds with UpperLetter and re-encodes. The console
 * functions ask charset::ConsoleEncoding on each call. The constant code-page table is the only
 * shared data, so no call needs another to run first.
 */
#include "base/kxText.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/kxCharset.h"

namespace kx {
namespace {

// Code points of the bytes 0x80-0xFF. 0x98 has no character in the code page; it maps to U+0098 so that
// every byte survives a round trip.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    // 0xC0-0xFF: А-я in order.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429,
    0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436,
    0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes carry 11 bits: U+0410 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x10 = 0x90.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos` and advances it; a malformed byte decodes as U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // A stray continuation byte, or a sequence cut off by the end, returns U+FFFD with only the
    // lead byte consumed, so the caller resumes at the next byte.
    if (extra < 0 || pos + extra > text.size()) return 0xFFFD;
    // Keeps the payload bits of the lead byte: mask 0x1F for two-byte, 0x0F for three-byte and
    // 0x07 for four-byte forms. For D0 90, 0xD0 & 0x1F is 0x10, and (0x10 << 6) | 0x10 gives
    // U+0410.
    char32_t cp = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos]);
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (next & 0x3F);
        ++pos;
    }
    return cp;
}

char EncodeCp1251(char32_t cp) {
    if (cp < 0x80) return static_cast<char>(cp);
    // Cyrillic А-я lie in one block in both sets, so arithmetic suffices: U+0430 gives 0x20 + 0xC0
    // = 0xE0.
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<char>(cp - 0x0410 + 0xC0);
    // Only the first 64 table entries, bytes 0x80-0xBF, need a search. U+0098 finds its own slot,
    // so byte 0x98 survives a round trip, while U+FFFD from malformed UTF-8 becomes '?'.
    for (std::size_t i = 0; i < 64; ++i) {
        if (kCp1251High[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

bool ConsoleIsUtf8() {
    const auto encoding = charset::ConsoleEncoding();
    // The plain "C" locale says ASCII, which in practice means nobody set one: leave the bytes alone.
    return encoding == "UTF-8" || encoding == "ANSI_X3.4-1968";
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        // A continuation byte as lead, a lead of 0xF8 or above, or a sequence running past the end
        // makes the whole input invalid; empty input is valid.
        if (length == 0 || i + length > bytes.size()) return false;
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms by the smallest value each length may carry (C0 80 decodes to 0,
        // below 0x80), as well as code points above 0x10FFFF and UTF-16 surrogate halves.
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    // High bytes grow to two or three UTF-8 bytes, so twice the input covers most text; every byte
    // has a mapping, so this conversion cannot fail.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            AppendUtf8(out, kCp1251High[b - 0x80]);
        }
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Each decoded code point yields exactly one byte, so the output is never longer than the
    // input.
    for (std::size_t pos = 0; pos < text.size();) out += EncodeCp1251(NextCodePoint(text, pos));
    return out;
}

std::string ToConsole(std::string_view text) {
    if (ConsoleIsUtf8()) return std::string(text);
    return charset::Convert(text, "UTF-8", charset::ConsoleEncoding());
}

std::string FromConsole(std::string_view bytes) {
    if (ConsoleIsUtf8()) return std::string(bytes);
    return charset::Convert(bytes, charset::ConsoleEncoding(), "UTF-8");
}

std::string Trim(std::string_view text) {
    std::size_t begin = 0;
    // Every byte up to 0x20 counts as blank, control characters and NUL included, while bytes of
    // 0x80 and above stay, so UTF-8 letters at the ends survive; all-blank input gives an empty
    // string.
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) { return UpperAscii(a) == UpperAscii(b); }

char32_t UpperLetter(char32_t cp) {
    if (cp >= 'a' && cp <= 'z') return cp - 0x20;
    // Russian а-я sit 0x20 above А-Я, the block U+0450-U+045F sits 0x50 above U+0400-U+040F, and ґ
    // is folded on its own; all other letters keep their case.
    if (cp >= 0x0430 && cp <= 0x044F) return cp - 0x20;
    if (cp >= 0x0450 && cp <= 0x045F) return cp - 0x50;
    if (cp == 0x0491) return 0x0490;
    return cp;
}

std::string UpperText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(text, pos);
        // A genuine U+FFFD in valid input also lands here, and copying its own bytes gives the
        // same result.
        if (cp == 0xFFFD) {
            out.append(text.substr(start, pos - start));  // keep malformed bytes as they were
        } else {
            AppendUtf8(out, UpperLetter(cp));
        }
    }
    return out;
}

bool SameText(std::string_view a, std::string_view b) { return UpperText(a) == UpperText(b); }

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        // CR, LF and CR LF each end one line, and a break at the very end adds no empty line:
        // "a\n" gives one line, "\n" one empty line, and "a\r\n\r\nb" gives "a", "", "b".
        const std::size_t end = text.find_first_of("\r\n", start);
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return lines;
}

}  // namespace kx

// Copies at most lineLimit lines, each ending in CR LF, and adds "...\r\n" only when text is left
// over: "a\nb\nc" with limit 2 gives "a\r\nb\r\n...\r\n", and "a\n" with limit 1 gives "a\r\n".
std::string LimitTextLines(const std::string& text, int lineLimit) {
    std::string out;
    int lineCount = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (lineCount >= lineLimit) {
            out += "...\r\n";
            break;
        }
        // std::min turns npos into the text's size, so after the last line at equals the size and
        // the loop ends.
        const auto end = std::min(text.find_first_of("\r\n", at), text.size());
        out.append(text, at, end - at);
        out += "\r\n";
        ++lineCount;
        at = end;
        // A CR followed by LF is consumed as one break; LF followed by CR counts as two and leaves
        // an empty line.
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n') ++at;
    }
    return out;
}
