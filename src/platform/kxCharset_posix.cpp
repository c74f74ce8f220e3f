/*
 * Converts byte strings between named encodings through POSIX iconv, and reads or selects the
 * character set of the process locale. Convert and IsKnown each open their own conversion
 * descriptor through a scoped wrapper. The console encoding reflects whatever
 * SelectProcessEncoding set for LC_CTYPE.
 */
#include "platform/kxCharset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <stdexcept>

namespace kx::charset {
namespace {

// The wrapper cannot be copied, so each descriptor is closed once. A failed open is never closed.
class Iconv {
public:
    // iconv_open takes the target encoding first.
    Iconv(const std::string& from, const std::string& to) : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (Valid()) iconv_close(handle_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool Valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return handle_; }

private:
    iconv_t handle_;
};

}  // namespace

std::string Convert(std::string_view bytes, const std::string& from, const std::string& to) {
    Iconv converter(from, to);
    if (!converter.Valid())
        throw std::runtime_error("Unknown character set conversion " + from + " -> " + to);
    std::string result;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(converter.Handle(), &in, &inLeft, &out, &outLeft);
        result.append(buffer, out - buffer);
        // E2BIG only means the buffer is full, so the loop starts again with an empty buffer. Any
        // other error, including an incomplete sequence at the end of the input, yields '?' and
        // skips one byte.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            // An invalid or unmappable sequence: one replacement character for one input byte.
            result += '?';
            ++in;
            --inLeft;
        }
    }
    return result;
}

bool IsKnown(const std::string& encoding) { return Iconv(encoding, "UTF-8").Valid(); }

void SelectProcessEncoding() {
    std::setlocale(LC_CTYPE, "");
    // Plain "C" reads as ASCII: an engine would refuse every file name with a letter beyond it.
    if (ConsoleEncoding() == "ANSI_X3.4-1968") std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string ConsoleEncoding() { return nl_langinfo(CODESET); }

}  // namespace kx::charset
