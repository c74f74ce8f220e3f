// What the controller needs from the console when it runs without a view: the command line, lines printed
// behind the prompt, answers read, the three progress callbacks, and the way a console run ends at once.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace kx {

class ConsoleFrontEnd {
public:
    virtual ~ConsoleFrontEnd() = default;

    /// Position (from 1) of the first argument that is the switch "/" + name, without regard to case; -1 when
    /// there is none.
    virtual int ParamIndex(const std::string& name) const = 0;
    /// The argument after the switch; empty when the switch is absent or the last argument.
    virtual std::string ParamValue(const std::string& name) const = 0;
    /// Prints the text behind the prompt, each of its lines on a line of its own.
    virtual void WriteLn(const std::string& text) = 0;
    /// Prints the prompt text and reads one line; nullopt at the end of the input.
    virtual std::optional<std::string> ReadLn(const std::string& prompt) = 0;

    // The engine's callbacks in console mode.
    virtual void Message(const std::string& text) = 0;
    virtual void StepMessage(const std::string& text, std::int32_t total, std::int32_t position) = 0;
    virtual void Progress(std::int64_t done, std::int64_t total) = 0;
};

/// Ends a console run at once with an exit code, without the key prompt. Raised where the run has to stop
/// early, so that everything on the way out is still released.
class EndProgram : public std::runtime_error {
public:
    explicit EndProgram(int exitCode) : std::runtime_error("end of program"), exitCode_(exitCode) {}
    int ExitCode() const { return exitCode_; }

private:
    int exitCode_;
};

}  // namespace kx
