/*
 * Tests the child-process layer by running shell scripts as children and collecting their merged
 * standard output and error through a handler. The tests cover exit codes, arguments passed
 * verbatim, changes to the environment, input fed through a named stream, and which descriptors
 * and terminals reach the child. They also cover waiting with a timeout or a stop check, and
 * stopping the child together with what it started, by SIGTERM and then SIGKILL after a grace
 * time. Whether a process has gone is read from /proc.
 */
#include "platform/kxProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/kxTestSupport.h"

namespace {

using namespace std::chrono_literals;
using kx::ChildProcess;
using kx::EnvironmentVariables;
using Clock = std::chrono::steady_clock;

// The tests' child programs are shell scripts; the process layer itself never uses a shell.
std::vector<std::string> Script(const std::string& script) { return {"/bin/sh", "-c", script}; }

// output is declared before child, so it already exists when the handler first runs and is
// destroyed only after the child.
struct CapturedRun {
    explicit CapturedRun(const std::vector<std::string>& arguments,
                         const EnvironmentVariables& environment = {})
        : child(arguments, environment, [this](std::string_view piece) { output += piece; }) {}

    std::string output;
    ChildProcess child;
};

// A process is gone once it no longer exists or is only a zombie waiting for init.
bool ProcessGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    // An unreadable stat file means the process no longer exists; otherwise the third field is the
    // state letter.
    return !(stat >> pidText >> name >> state) || state == "Z";
}

// Waits until the child has written its first line and returns that line.
std::string WaitForFirstLine(CapturedRun& run) {
    // A short Wait acts as the polling step that delivers output into run.output; after 5 s the
    // loop gives up and returns whatever has arrived.
    const auto limit = Clock::now() + 5s;
    while (run.output.find('\n') == std::string::npos && Clock::now() < limit) run.child.Wait(20ms);
    return run.output.substr(0, run.output.find('\n'));
}

TEST(ChildProcess, StandardErrorIsMergedInOrder) {
    CapturedRun run(Script("echo one; echo two >&2; echo three; printf four >&2"));
    EXPECT_TRUE(run.child.Wait());
    // Both streams share one channel, so pieces arrive in the order they were written, and a last
    // piece without a newline still arrives.
    EXPECT_EQ(run.output, "one\ntwo\nthree\nfour");
    EXPECT_TRUE(run.child.Finished());
}

TEST(ChildProcess, ExitCodes) {
    const std::pair<const char*, int> cases[] = {
        {"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 137}};
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        CapturedRun run(Script(script));
        // There is no exit code before the child has been waited on.
        EXPECT_FALSE(run.child.ExitCode().has_value());
        EXPECT_TRUE(run.child.Wait(10s));
        EXPECT_EQ(run.child.ExitCode(), expected);
    }
}

TEST(ChildProcess, ArgumentsArriveVerbatim) {
    CapturedRun run(
        {"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "$HOME", "*", "", "; rm -rf x", "пароль"});
    EXPECT_TRUE(run.child.Wait());
    EXPECT_EQ(run.output, "a b|$HOME|*||; rm -rf x|пароль|");
}

TEST(ChildProcess, EnvironmentIsInheritedWithVariablesAddedReplacedOrTakenAway) {
    ::setenv("MORVANE_TEST_INHERITED", "kept", 1);
    ::setenv("MORVANE_TEST_REPLACED", "old", 1);
    ::setenv("MORVANE_TEST_REMOVED", "gone", 1);
    CapturedRun run(
        Script("echo \"$MORVANE_TEST_INHERITED|$MORVANE_TEST_REPLACED|$MORVANE_TEST_ADDED\";"
               "env | grep -c ^MORVANE_TEST_REPLACED=; env | grep -c ^MORVANE_TEST_REMOVED="),
        {{"MORVANE_TEST_REPLACED", "new"}, {"MORVANE_TEST_ADDED", "a b=c"}, {"MORVANE_TEST_REMOVED", {}}});
    EXPECT_TRUE(run.child.Wait());
    ::unsetenv("MORVANE_TEST_INHERITED");
    ::unsetenv("MORVANE_TEST_REPLACED");
    ::unsetenv("MORVANE_TEST_REMOVED");
    EXPECT_EQ(run.output, "kept|new|a b=c\n1\n0\n");
}

// What a library writes into the stream's file name, the child reads as its input, to the end.
TEST(ChildProcess, AStreamOpenedByItsFileNameIsTheChildsInput) {
    kx::StreamToChild stream;
    std::string output;
    ChildProcess child(
        Script("wc -c"), {}, [&](std::string_view piece) { output += piece; }, &stream);
    const std::string bytes(1000000, 'b');  // far more than a pipe holds
    std::thread writer([&] {
        std::ofstream file(stream.WriterPath(), std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    // All bytes are written before CloseWriter, so the child reaches end of input only after it
    // has read everything.
    writer.join();
    stream.CloseWriter();
    EXPECT_TRUE(child.Wait(10s));
    EXPECT_EQ(output, "1000000\n");
}

TEST(ChildProcess, WritingToAStreamWhoseChildHasGoneFailsWithoutEndingTheProcess) {
    kx::StreamToChild stream;
    ChildProcess child(Script("exit 0"), {}, nullptr, &stream);
    EXPECT_TRUE(child.Wait(10s));
    const int fd = ::open(stream.WriterPath().c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The reader is gone, so the write fails with EPIPE, and this process surviving shows that
    // SIGPIPE did not end it.
    EXPECT_EQ(::write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fd);
}

TEST(ChildProcess, StartErrorsNameTheProgram) {
    kxtest::TempDir dir;
    kxtest::WriteFile(dir.File("not-executable"), "#!/bin/sh\necho hi\n");
    // A missing file, a file without execute permission and a directory must each fail to start,
    // with the program named in double quotes in the message.
    const std::string cases[] = {dir.File("missing"), dir.File("not-executable"), dir.Path()};
    for (const auto& program : cases) {
        SCOPED_TRACE(program);
        const std::string message = kxtest::MessageOfThrown<kx::ProcessStartError>([&] {
            ChildProcess child({program, "-v"}, {}, nullptr);
        });
        EXPECT_NE(message.find("\"" + program + "\""), std::string::npos) << message;
    }
    // An empty argument list is also a start error.
    EXPECT_THROW(ChildProcess({}, {}, nullptr), kx::ProcessStartError);
}

TEST(ChildProcess, LargeOutputIsReadToTheEnd) {
    CapturedRun run(Script("head -c 3000000 /dev/zero | tr '\\0' x; echo end"));
    EXPECT_TRUE(run.child.Wait());
    // The handler must receive every byte plus the final text, even though the output far exceeds
    // a pipe's buffer.
    EXPECT_EQ(run.output, std::string(3000000, 'x') + "end\n");
}

TEST(ChildProcess, OutputWithoutAHandlerIsDropped) {
    // With no handler the child must still run to exit 0 rather than block on a full pipe.
    ChildProcess child(Script("head -c 1000000 /dev/zero"), {}, nullptr);
    EXPECT_TRUE(child.Wait(10s));
    EXPECT_EQ(child.ExitCode(), 0);
}

// Runs a script that reads one line, with this process's standard input taken from `input` meanwhile.
std::string ReadLineWithInput(int input) {
    // Standard input is swapped only while the child starts and is then restored, so only the
    // child sees the given descriptor.
    const int savedInput = ::dup(STDIN_FILENO);
    ::dup2(input, STDIN_FILENO);
    CapturedRun run(Script("if read line; then echo \"got $line\"; else echo end of input; fi"));
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    EXPECT_TRUE(run.child.Wait(5s));
    return run.output;
}

TEST(ChildProcess, StandardInputIsInherited) {
    kxtest::TempDir dir;
    kxtest::WriteFile(dir.File("input"), "hello\n");
    const int file = ::open(dir.File("input").c_str(), O_RDONLY);
    EXPECT_EQ(ReadLineWithInput(file), "got hello\n");
    ::close(file);
}

TEST(ChildProcess, ATerminalIsNotPassedOn) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    // A terminal on standard input is not handed on, so the child's read meets end of input.
    EXPECT_EQ(ReadLineWithInput(terminal), "end of input\n");
    ::close(terminal);
    ::close(master);
}

TEST(ChildProcess, NoOtherDescriptorIsInherited) {
    kxtest::TempDir dir;
    const int file = ::open(dir.File("lock").c_str(), O_CREAT | O_RDWR, 0600);  // no O_CLOEXEC on purpose
    // Descriptor 100 also lacks close-on-exec, yet the child must not see it.
    ASSERT_GE(::dup2(file, 100), 0);
    CapturedRun run(Script("[ -e /proc/self/fd/100 ] && echo inherited || echo clean"));
    EXPECT_TRUE(run.child.Wait());
    ::close(100);
    ::close(file);
    EXPECT_EQ(run.output, "clean\n");
}

TEST(ChildProcess, WaitEndsAtItsTimeout) {
    CapturedRun run(Script("sleep 30"));
    const auto start = Clock::now();
    // The timeout returns false while the child keeps running.
    EXPECT_FALSE(run.child.Wait(200ms));
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(run.child.Finished());
    // Stop waits for the child to end, so it is finished afterwards.
    run.child.Stop();
    EXPECT_TRUE(run.child.Finished());
}

TEST(ChildProcess, ChildEndingWhileItsOwnChildKeepsTheOutputOpen) {
    CapturedRun run(Script("sleep 30 & echo $!; echo done"));
    const auto start = Clock::now();
    EXPECT_TRUE(run.child.Wait(10s));
    // Wait returns when the shell exits, even though the background sleep still holds the output
    // channel open.
    EXPECT_LT(Clock::now() - start, 5s);
    const int leftBehind = std::atoi(run.output.c_str());
    EXPECT_EQ(run.output.substr(run.output.find('\n') + 1), "done\n");
    // Stopping after the child ended by itself leaves what it started alone.
    run.child.Stop();
    EXPECT_FALSE(ProcessGone(leftBehind));
    ::kill(leftBehind, SIGKILL);
}

TEST(ChildProcess, StopEndsTheChildAndWhatItStarted) {
    CapturedRun run(Script("sleep 30 & echo $!; sleep 30"));
    const int grandchild = std::atoi(WaitForFirstLine(run).c_str());
    ASSERT_GT(grandchild, 0);
    ASSERT_FALSE(run.child.Finished());

    const auto start = Clock::now();
    // SIGTERM alone must end both the shell and its background sleep well before the 5 s grace
    // time runs out.
    run.child.Stop(5s);
    EXPECT_LT(Clock::now() - start, 4s) << "SIGTERM should have been enough";
    EXPECT_EQ(run.child.ExitCode(), 128 + SIGTERM);
    EXPECT_TRUE(ProcessGone(grandchild));
    EXPECT_FALSE(run.child.Wait()) << "a stopped child did not end by itself";
}

TEST(ChildProcess, StopKillsAChildThatIgnoresTerminationAfterTheGraceTime) {
    // Stop with a grace time and Wait with an always-true stop check must both escalate to SIGKILL
    // once the 300 ms grace has passed.
    const std::function<void(ChildProcess&)> ways[] = {
        [](ChildProcess& child) { child.Stop(300ms); },
        [](ChildProcess& child) {
            child.Wait(
                std::nullopt, [] { return true; }, 300ms);
        },
    };
    for (const auto& stop : ways) {
        CapturedRun run(Script("trap '' TERM; echo ready; sleep 30"));
        ASSERT_EQ(WaitForFirstLine(run), "ready");
        const auto start = Clock::now();
        stop(run.child);
        EXPECT_LT(Clock::now() - start, 1800ms) << "the default grace is 2 s";
        EXPECT_EQ(run.child.ExitCode(), 128 + SIGKILL);
    }
}

TEST(ChildProcess, SignalsIgnoredHereAreNotIgnoredByTheChild) {
    // SIGTERM is ignored here only while the child starts, yet the child must still die from it.
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &saved);
    CapturedRun run(Script("echo ready; sleep 30"));
    ::sigaction(SIGTERM, &saved, nullptr);
    ASSERT_EQ(WaitForFirstLine(run), "ready");
    run.child.Stop(5s);
    EXPECT_EQ(run.child.ExitCode(), 128 + SIGTERM);
}

TEST(ChildProcess, StopCheckEndsTheWaitFromAnotherThread) {
    CapturedRun run(Script("echo started; sleep 30"));
    std::atomic<bool> stop{false};
    std::thread requester([&] {
        std::this_thread::sleep_for(200ms);
        stop = true;
    });
    const auto start = Clock::now();
    // A stop check that turns true ends the wait with false and stops the child.
    EXPECT_FALSE(run.child.Wait(std::nullopt, [&] { return stop.load(); }));
    requester.join();
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(run.child.Finished());
    EXPECT_EQ(run.output, "started\n");
}

TEST(ChildProcess, AChildEndsWithAParentThatWasKilledOutright) {
    int pidPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    // The forked process plays the parent and sends back its child's pid; the pid printed by $$ is
    // kept across the exec into sleep.
    const pid_t parent = ::fork();
    if (parent == 0) {
        ::close(pidPipe[0]);
        ChildProcess child(Script("echo $$; exec sleep 30"), {}, [&](std::string_view piece) {
            if (::write(pidPipe[1], piece.data(), piece.size()) < 0) ::_exit(1);
        });
        child.Wait();
        ::_exit(0);
    }
    ::close(pidPipe[1]);
    char text[32] = {};
    ASSERT_GT(::read(pidPipe[0], text, sizeof text - 1), 0);
    ::close(pidPipe[0]);
    const int child = std::atoi(text);
    ASSERT_GT(child, 0);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    const auto limit = Clock::now() + 5s;
    while (!ProcessGone(child) && Clock::now() < limit) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ProcessGone(child));
    ::kill(child, SIGKILL);
}

TEST(ChildProcess, DestructionStopsARunningChild) {
    int pid = 0;
    {
        // exec makes sleep take over the shell's pid, so the printed pid is the very process that
        // must be gone after destruction.
        CapturedRun run(Script("echo $$; exec sleep 30"));
        pid = std::atoi(WaitForFirstLine(run).c_str());
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(ProcessGone(pid));
}

}  // namespace
