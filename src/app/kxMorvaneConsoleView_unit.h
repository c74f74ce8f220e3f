// The console front end: every line behind the prompt " MRV> ", in the terminal's character set; the
// command-line switches; the console's progress callbacks and its Yes/No questions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "control/kxConsoleFrontEnd.h"
#include "engine/kxUserInteraction.h"

/// Makes the console ready; the answer is kept, later calls return it without asking the system again.
bool InitConsole();
/// Writes each line of the text behind the prompt, the last without a line end; nothing for an empty text or
/// without a console.
void ConsoleWrite(const std::string& text);
/// Writes each line of the text behind the prompt.
void ConsoleWriteLn(const std::string& text);
/// ConsoleReadAnswer, with an empty text for no answer.
std::string ConsoleReadLn(const std::string& prompt);

/// Position (from 1) of the first argument that is "/" + name without regard to case, -1 when none is.
int ParamIndex(const std::string& name);
/// The argument after the switch; empty when the switch is absent or last.
std::string ParamValue(const std::string& name);

void ConsoleMessage(const std::string& text);
void ConsoleStepMessage(const std::string& text, std::int32_t total, std::int32_t position);
void ConsoleProgress(std::int64_t done, std::int64_t total);

namespace kx {

/// Writes the prompt text and a blank, and reads one line; nullopt at the end of the input, without a
/// console, and once a stop has been asked for.
std::optional<std::string> ConsoleReadAnswer(const std::string& prompt);

/// The program's arguments (without the program's name), as ParamIndex and ParamValue see them.
void SetConsoleParams(std::vector<std::string> arguments);

/// The console for the controller and for the engine's questions.
class MorvaneConsoleView final : public ConsoleFrontEnd, public UserInteraction {
public:
    int ParamIndex(const std::string& name) const override;
    std::string ParamValue(const std::string& name) const override;
    void WriteLn(const std::string& text) override;
    std::optional<std::string> ReadLn(const std::string& prompt) override;
    void Message(const std::string& text) override;
    void StepMessage(const std::string& text, std::int32_t total, std::int32_t position) override;
    void Progress(std::int64_t done, std::int64_t total) override;

    /// Printed behind the prompt.
    void ShowWarning(const std::string& text) override;
    /// Only Y or y, blanks around it allowed, is Yes; the end of the input is No.
    bool AskYesNo(const std::string& question) override;
};

}  // namespace kx
