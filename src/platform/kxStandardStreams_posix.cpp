// Standard input and output set aside on POSIX systems: both point at /dev/null meanwhile.
#include "platform/kxStandardStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace kx::platform {
namespace {

constexpr int kStreams[] = {STDIN_FILENO, STDOUT_FILENO};

}  // namespace

struct DetachedStandardStreams::Saved {
    int copies[2] = {-1, -1};  // -1: the stream was closed and is closed again
};

DetachedStandardStreams::DetachedStandardStreams() : saved_(std::make_unique<Saved>()) {
    // What the program wrote before belongs on the real output.
    std::fflush(stdout);
    const int empty = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int i = 0; i < 2; ++i) {
        saved_->copies[i] = ::fcntl(kStreams[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (empty >= 0) ::dup2(empty, kStreams[i]);
    }
    if (empty >= 0) ::close(empty);
}

DetachedStandardStreams::~DetachedStandardStreams() {
    // The library's buffered output goes where the rest of its output went; an end of input it met is
    // forgotten.
    std::fflush(stdout);
    std::clearerr(stdin);
    for (int i = 0; i < 2; ++i) {
        if (saved_->copies[i] < 0) {
            ::close(kStreams[i]);
            continue;
        }
        ::dup2(saved_->copies[i], kStreams[i]);
        ::close(saved_->copies[i]);
    }
}

}  // namespace kx::platform
