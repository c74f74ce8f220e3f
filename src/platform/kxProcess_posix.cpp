// Child processes on POSIX systems: fork and exec (posix_spawn cannot tie the child's life to the parent's),
// one pipe for both output streams (or one each), a process group per child.
#include "platform/kxProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

extern char** environ;

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollSlice{50};
constexpr std::chrono::milliseconds kStopPollSlice{10};
constexpr std::chrono::milliseconds kEndedOutputSlice{5};
constexpr std::size_t kReadPiece = 64 * 1024;
constexpr int kStreamPipeSize = 1024 * 1024;

std::string ErrorText(int error) { return std::system_category().message(error); }

// The inherited environment with the given variables added or replaced.
std::vector<std::string> BuildEnvironment(const EnvironmentVariables& variables) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(variables.begin(), variables.end(),
                                          [&](const auto& variable) { return variable.first == name; });
        if (!replaced) entries.emplace_back(text);
    }
    for (const auto& [name, value] : variables) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

std::vector<char*> PointerList(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// What the child needs from the parent, made before the fork: after it only async-signal-safe calls are made.
struct ChildSetup {
    const char* program;
    char* const* argv;
    char* const* envp;
    pid_t parent;
    int outputFd;
    int errorFd;
    int inputFd;   // -1: the parent's, or an empty input when that is a terminal
    int reportFd;  // where the child writes errno when it cannot start the program
};

[[noreturn]] void FailInChild(int reportFd) {
    const int error = errno;
    ssize_t written;
    while ((written = ::write(reportFd, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// In the forked child: a new process group, death with the parent, output and errors into their pipes, input
// from its stream or inherited, no other descriptor of this process (the client library's lock files), every
// signal at its default and unblocked; then the program.
[[noreturn]] void StartInChild(const ChildSetup& setup) {
    ::setpgid(0, 0);
    // A child tool must not outlive the program, even one killed outright; the check after it closes the gap
    // of a parent that died before the request.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != setup.parent) FailInChild(setup.reportFd);
    if (::dup2(setup.outputFd, STDOUT_FILENO) < 0 || ::dup2(setup.errorFd, STDERR_FILENO) < 0)
        FailInChild(setup.reportFd);
    if (setup.inputFd >= 0) {
        if (::dup2(setup.inputFd, STDIN_FILENO) < 0) FailInChild(setup.reportFd);
    } else if (::isatty(STDIN_FILENO)) {
        // A child outside the terminal's foreground group that reads the terminal is stopped (SIGTTIN) and
        // the run would hang; it reads the end of its input instead.
        const int empty = ::open("/dev/null", O_RDONLY);
        if (empty < 0 || ::dup2(empty, STDIN_FILENO) < 0) FailInChild(setup.reportFd);
    }
    // Closed at the exec, so that the report pipe stays open until then.
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) FailInChild(setup.reportFd);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &byDefault, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(setup.program, setup.argv, setup.envp);
    FailInChild(setup.reportFd);
}

// Forks and starts the program in the child; the child's pid, or throws with the errno of the failure.
pid_t StartChild(ChildSetup setup) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) throw std::system_error(errno, std::system_category());
    setup.reportFd = report[1];
    setup.parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) StartInChild(setup);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        throw std::system_error(forkError, std::system_category());
    }
    // The report pipe closes at the exec; an errno before that means the program did not start.
    int error = 0;
    ssize_t got;
    while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (got == sizeof error) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw std::system_error(error, std::system_category());
    }
    return pid;
}

int ExitCodeOf(int status) { return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status); }

// Whether a process of the group is still alive. Zombies do not count: they hold nothing, and where no init
// process collects orphans (a container) they would stay to the end of the grace time.
bool GroupHasLiveProcess(pid_t group) {
    if (::kill(-group, 0) != 0 && errno != EPERM) return false;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        std::ifstream stat(entry->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        pid_t parent = 0;
        pid_t processGroup = 0;
        if (fields >> state >> parent >> processGroup && processGroup == group && state != 'Z') return true;
    }
    return false;
}

// One pipe the child writes into and its handler.
struct OutputPipe {
    int fd = -1;
    ChildProcess::OutputHandler handler;

    ~OutputPipe() { Close(); }

    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    // Passes on at most `limit` bytes of what is in the pipe now; closes the pipe at its end.
    std::size_t ReadAvailable(std::vector<char>& buffer, std::size_t limit) {
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), std::min(limit, buffer.size()));
            if (got > 0) {
                const auto size = static_cast<std::size_t>(got);
                if (handler) handler(std::string_view(buffer.data(), size));
                return size;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) return 0;
            Close();
            return 0;
        }
    }

    // Everything the ended child wrote is in the pipe now; a process it left behind may keep writing, so only
    // the bytes there at this moment are read.
    void Drain(std::vector<char>& buffer) {
        int pending = 0;
        if (fd >= 0 && ::ioctl(fd, FIONREAD, &pending) == 0) {
            for (auto left = static_cast<std::size_t>(pending); left > 0 && fd >= 0;) {
                const std::size_t got = ReadAvailable(buffer, left);
                if (got == 0) break;
                left -= got;
            }
        }
        Close();
    }
};

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    // The output, and the errors when they have a pipe of their own.
    std::array<OutputPipe, 2> pipes;
    std::optional<int> exitCode;
    bool stopped = false;
    std::vector<char> buffer = std::vector<char>(kReadPiece);

    void CloseOutput() {
        for (OutputPipe& pipe : pipes) pipe.Close();
    }

    bool CollectIfEnded() {
        int status = 0;
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        if (result == pid) {
            exitCode = ExitCodeOf(status);
        } else if (result < 0 && errno != EINTR) {
            exitCode = -1;  // collected elsewhere (SIGCHLD ignored): the code is lost
        }
        return exitCode.has_value();
    }

    void CollectBlocking() {
        int status = 0;
        pid_t result;
        while ((result = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        exitCode = result == pid ? ExitCodeOf(status) : -1;
    }

    // Waits up to `slice` for output and passes on what came.
    void ReadFor(std::chrono::milliseconds slice) {
        std::array<pollfd, 2> requests{};
        nfds_t open = 0;
        for (const OutputPipe& pipe : pipes) {
            if (pipe.fd >= 0) requests[open++] = pollfd{pipe.fd, POLLIN, 0};
        }
        if (open == 0) {
            // The output ends when the child exits, so its end is likely a moment away.
            std::this_thread::sleep_for(std::min(slice, kEndedOutputSlice));
            return;
        }
        if (::poll(requests.data(), open, static_cast<int>(slice.count())) <= 0) return;
        for (OutputPipe& pipe : pipes) {
            if (pipe.fd >= 0) pipe.ReadAvailable(buffer, buffer.size());
        }
    }

    void DrainOutput() {
        for (OutputPipe& pipe : pipes) pipe.Drain(buffer);
    }
};

StreamToChild::StreamToChild() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("Cannot make a pipe: " + ErrorText(errno));
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Fewer switches between writer and reader than with the usual 64 KB; where the system refuses, as usual.
    ::fcntl(writeFd_, F_SETPIPE_SZ, kStreamPipeSize);
    // A child that has gone makes writes fail instead of ending this process.
    ::signal(SIGPIPE, SIG_IGN);
}

StreamToChild::~StreamToChild() {
    CloseWriter();
    if (readFd_ >= 0) ::close(readFd_);
}

// Linux opens a pipe of this process under its descriptor's name in /proc as a new writer of the same pipe.
std::string StreamToChild::WriterPath() const { return "/proc/self/fd/" + std::to_string(writeFd_); }

bool StreamToChild::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(writeFd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void StreamToChild::CloseWriter() {
    if (writeFd_ >= 0) ::close(writeFd_);
    writeFd_ = -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const EnvironmentVariables& environment,
                           OutputHandler onOutput, StreamToChild* input, OutputHandler onErrors)
    : state_(std::make_unique<State>()) {
    if (arguments.empty()) throw ProcessStartError("Cannot start a program: none was named");
    const std::string& program = arguments.front();
    const auto failure = [&](int error) {
        return ProcessStartError("Cannot start \"" + program + "\": " + ErrorText(error));
    };

    // The child's ends of the pipes: output, then errors (the output's again when they share it).
    std::array<int, 2> childEnds{-1, -1};
    const auto closeChildEnds = [&childEnds] {
        for (const int fd : childEnds) {
            if (fd >= 0) ::close(fd);
        }
    };
    const bool separateErrors = static_cast<bool>(onErrors);
    state_->pipes[0].handler = std::move(onOutput);
    state_->pipes[1].handler = std::move(onErrors);
    for (int i = 0; i < (separateErrors ? 2 : 1); ++i) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
            const int error = errno;
            closeChildEnds();
            throw failure(error);
        }
        state_->pipes[i].fd = pipeFds[0];
        ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        childEnds[i] = pipeFds[1];
    }

    std::vector<std::string> argumentTexts = arguments;
    std::vector<std::string> environmentTexts = BuildEnvironment(environment);
    const std::vector<char*> argv = PointerList(argumentTexts);
    const std::vector<char*> envp = PointerList(environmentTexts);
    int error = 0;
    try {
        state_->pid =
            StartChild({program.c_str(), argv.data(), envp.data(), 0, childEnds[0],
                        separateErrors ? childEnds[1] : childEnds[0], input ? input->readFd_ : -1, -1});
    } catch (const std::system_error& failed) {
        error = failed.code().value();
    }
    closeChildEnds();
    if (input) {
        // The child is the stream's only reader: when it goes, writes fail.
        ::close(input->readFd_);
        input->readFd_ = -1;
    }
    if (error != 0) throw failure(error);
}

ChildProcess::~ChildProcess() {
    if (!state_->exitCode) Stop();
}

bool ChildProcess::Wait(std::optional<std::chrono::milliseconds> timeout, const StopCheck& stopRequested,
                        std::chrono::milliseconds stopGrace) {
    State& state = *state_;
    const auto deadline = timeout ? Clock::now() + *timeout : Clock::time_point::max();
    while (!state.exitCode) {
        if (stopRequested && stopRequested()) {
            Stop(stopGrace);
            break;
        }
        if (state.CollectIfEnded()) {
            state.DrainOutput();
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        state.ReadFor(std::min(left, kPollSlice));
    }
    return !state.stopped;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    State& state = *state_;
    if (state.exitCode) return;
    state.stopped = true;
    ::kill(-state.pid, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (!state.CollectIfEnded() && Clock::now() < deadline) std::this_thread::sleep_for(kStopPollSlice);
    // What the child started gets the rest of the grace time: a server may take a moment to shut down.
    while (state.exitCode && GroupHasLiveProcess(state.pid) && Clock::now() < deadline) {
        std::this_thread::sleep_for(kStopPollSlice);
    }
    if (!state.exitCode || GroupHasLiveProcess(state.pid)) ::kill(-state.pid, SIGKILL);
    if (!state.exitCode) state.CollectBlocking();
    state.CloseOutput();
}

void ChildProcess::Interrupt() {
    if (!state_->exitCode) ::kill(state_->pid, SIGINT);
}

bool ChildProcess::Finished() const { return state_->exitCode.has_value(); }

std::optional<int> ChildProcess::ExitCode() const { return state_->exitCode; }

}  // namespace kx
