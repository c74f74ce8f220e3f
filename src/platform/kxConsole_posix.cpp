// The console on POSIX systems: the standard file descriptors, written with write(2) and read with poll(2) so
// that a wait for input can be given up.
#include "platform/kxConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace kx::console {
namespace {

constexpr int kInputPollMilliseconds = 100;
constexpr std::size_t kReadPiece = 4096;

// What was read from standard input beyond the lines handed out so far.
struct InputState {
    std::mutex mutex;
    std::string pending;
    bool ended = false;
    int blankLinesInARow = 0;
};

// Input that is no terminal and gives only blank lines is a program feeding them without end (yes ''):
// after this many in a row it counts as ended, so that a question asked again does not ask for ever.
constexpr int kBlankLinesBeforeEnd = 5;

InputState& Input() {
    static InputState state;
    return state;
}

// The console's own copy of standard output once opened: library code that sets standard output aside for
// a while (DetachedStandardStreams) must not take the program's lines with it.
std::atomic<int> output{STDOUT_FILENO};

// False when the descriptor is not open at all; other failures lose the rest of the bytes.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN) {
            pollfd request{fd, POLLOUT, 0};
            ::poll(&request, 1, kInputPollMilliseconds);
        } else if (errno != EINTR) {
            return errno != EBADF;
        }
    }
    return true;
}

std::optional<std::string> TakeLine(InputState& input) {
    const std::size_t end = input.pending.find('\n');
    if (end == std::string::npos) return std::nullopt;
    std::string line = input.pending.substr(0, end);
    input.pending.erase(0, end + 1);
    return line;
}

// Reads what standard input has now; marks the end of the input when there is no more.
void ReadPiece(InputState& input) {
    char buffer[kReadPiece];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got > 0) {
            input.pending.append(buffer, static_cast<std::size_t>(got));
            return;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        input.ended = true;
        return;
    }
}

std::optional<std::string> WaitForLine(InputState& input, const StopCheck& stopRequested) {
    for (;;) {
        if (auto line = TakeLine(input)) return line;
        if (input.ended) {
            // A last line without its line end still counts as a line.
            if (input.pending.empty()) return std::nullopt;
            return std::exchange(input.pending, std::string());
        }
        if (stopRequested && stopRequested()) return std::nullopt;
        pollfd request{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&request, 1, kInputPollMilliseconds);
        if (ready < 0 && errno != EINTR) input.ended = true;
        if (ready > 0) {
            if (request.revents & POLLNVAL) {
                input.ended = true;
            } else {
                ReadPiece(input);
            }
        }
    }
}

}  // namespace

bool Open() {
    // Without this a reader of the output that has gone away would end the process in the middle of its work.
    ::signal(SIGPIPE, SIG_IGN);
    const int copy = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (copy < 0) return false;
    const int before = output.exchange(copy);
    if (before != STDOUT_FILENO) ::close(before);
    return true;
}

std::string_view LineEnd() { return "\n"; }

bool OutputIsTerminal() { return ::isatty(output) == 1; }

bool InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

std::string_view LineStart() { return "\r"; }

void Write(std::string_view bytes) {
    if (!WriteAll(output, bytes)) throw std::runtime_error("Cannot get STD_OUTPUT_HANDLE");
}

void WriteError(std::string_view bytes) { WriteAll(STDERR_FILENO, bytes); }

std::optional<std::string> ReadLine(const StopCheck& stopRequested) {
    InputState& input = Input();
    const std::lock_guard lock(input.mutex);
    std::optional<std::string> line = WaitForLine(input, stopRequested);
    const bool terminal = ::isatty(STDIN_FILENO);
    // A terminal has echoed the line with its Enter; in every other case the output would run on.
    if (!(line && terminal)) WriteAll(output, LineEnd());
    if (line && !line->empty() && line->back() == '\r') line->pop_back();
    if (line && !terminal) {
        input.blankLinesInARow =
            line->find_first_not_of(" \t") == std::string::npos ? input.blankLinesInARow + 1 : 0;
        if (input.blankLinesInARow >= kBlankLinesBeforeEnd) {
            input.ended = true;
            return std::nullopt;
        }
    }
    return line;
}

}  // namespace kx::console
