// Child processes started from an argument vector, with their output read as it comes.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kx {

/// Raised when a program cannot be started; the message names the program.
class ProcessStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Variables set for a child on top of the inherited environment; one of the same name is replaced, and one
/// without a value is taken away.
using EnvironmentVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;

/// A one-way stream from this process to a child's standard input, for a library that only writes to files
/// (a server's backup): the library opens `WriterPath()` as a file and writes. The child reads the bytes and
/// then their end, once the library has closed the file and `CloseWriter` was called; writes after the child
/// has gone fail (no signal ends this process).
class StreamToChild {
public:
    /// Throws std::runtime_error when the system gives no pipe.
    StreamToChild();
    ~StreamToChild();
    StreamToChild(const StreamToChild&) = delete;
    StreamToChild& operator=(const StreamToChild&) = delete;

    /// A name under which the writing end opens as a file; valid until CloseWriter.
    std::string WriterPath() const;
    /// Writes all the bytes, waiting while the pipe is full; false when the child has gone without reading
    /// them all.
    bool Write(std::string_view bytes);
    void CloseWriter();

private:
    friend class ChildProcess;
    int readFd_ = -1;
    int writeFd_ = -1;
};

/// One child process. Its standard output and standard error go into one pipe that the parent reads (or each
/// into its own, when errors have a handler of their own), its
/// standard input is the parent's (a terminal is replaced by an empty input: outside the terminal's
/// foreground group the child would be stopped reading it), and it leads a process group of its own, so that
/// stopping it also ends what it started. The child is killed when this process ends in any way, and when the
/// thread that started it ends. Used from one thread: another thread asks for a stop through Wait's stop
/// check.
class ChildProcess {
public:
    /// Receives the output in the order it was written, in pieces as they arrive (not split at lines).
    using OutputHandler = std::function<void(std::string_view piece)>;
    /// Polled while waiting (at least every 50 ms); true ends the wait and stops the child.
    using StopCheck = std::function<bool()>;

    /// Starts arguments[0] (a path; PATH is not searched) with the other arguments, never through a shell;
    /// with `input`, the child reads that stream as its standard input (only this child reads it then); with
    /// `onErrors`, its standard error goes there instead of joining the output. Throws ProcessStartError when
    /// the program is missing or cannot be started.
    ChildProcess(const std::vector<std::string>& arguments, const EnvironmentVariables& environment,
                 OutputHandler onOutput, StreamToChild* input = nullptr, OutputHandler onErrors = {});
    /// Stops the child when it is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Passes output to the handler until the child has ended, the timeout has passed (none: no limit) or the
    /// stop check says so, which stops the child with the grace time. True when the child ended by itself;
    /// its output is then read to the end of what it wrote, while output of processes it left behind is not
    /// waited for.
    bool Wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt,
              const StopCheck& stopRequested = {},
              std::chrono::milliseconds stopGrace = std::chrono::seconds(2));
    /// Ends the child's process group: SIGTERM, then SIGKILL for whatever is left after the grace time.
    /// Does nothing once the child has ended by itself (processes it left running stay).
    void Stop(std::chrono::milliseconds grace = std::chrono::seconds(2));
    /// Sends the child alone what a terminal's Ctrl+C sends (SIGINT); what follows is the child's to decide.
    void Interrupt();
    /// Whether the child has ended.
    bool Finished() const;
    /// The exit code once the child has ended (128 + the signal's number when a signal ended it).
    std::optional<int> ExitCode() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kx
