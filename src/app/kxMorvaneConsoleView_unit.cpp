#include "app/kxMorvaneConsoleView_unit.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "base/kxAddedTexts.h"
#include "base/kxText.h"
#include "platform/kxConsole.h"
#include "platform/kxSignals.h"

namespace {

constexpr const char* kConsolePrompt = " MRV> ";

using Clock = std::chrono::steady_clock;
// A terminal's progress line is written over this often; output that is kept (a pipe, a file) gets a line
// this seldom, so that a short copy adds none.
constexpr auto kTerminalProgressEvery = std::chrono::milliseconds(200);
constexpr auto kPlainProgressEvery = std::chrono::seconds(5);
constexpr std::int64_t kMegabyte = 1 << 20;

struct ConsoleState {
    std::optional<bool> available;
    kx::StopRequestSnapshot stopRequests;
    std::vector<std::string> params;
    // A terminal's progress line that no line end has closed yet.
    std::atomic<bool> progressLineOpen = false;
    Clock::time_point progressDue;
};

ConsoleState& State() {
    static ConsoleState state;
    return state;
}

bool ConsoleAvailable() { return State().available.value_or(false); }

// The lines of a text; CR LF, LF and CR each end one.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += text[i];
        }
    }
    return lines;
}

// Each line of the text behind its own prompt, in the console's character set; the last line ends only when
// asked to. One text is one write, so that lines of two threads never mix.
std::string PromptedLines(const std::string& text, bool endLastLine) {
    const std::vector<std::string> lines = SplitLines(text);
    std::string output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        output += kx::ToConsole(kConsolePrompt + lines[i]);
        if (i + 1 < lines.size() || endLastLine) output += kx::console::LineEnd();
    }
    return output;
}

// Writes the bytes below a progress line still open, never over it.
void WriteBelowProgress(std::string bytes) {
    if (State().progressLineOpen.exchange(false)) bytes.insert(0, kx::console::LineEnd());
    kx::console::Write(bytes);
}

}  // namespace

bool InitConsole() {
    ConsoleState& state = State();
    if (!state.available) {
        state.available = kx::console::Open();
        state.stopRequests = {};
    }
    return *state.available;
}

void ConsoleWrite(const std::string& text) {
    if (!ConsoleAvailable() || text.empty()) return;
    WriteBelowProgress(PromptedLines(text, false));
}

void ConsoleWriteLn(const std::string& text) {
    if (!ConsoleAvailable()) return;
    WriteBelowProgress(PromptedLines(text, true));
}

std::string ConsoleReadLn(const std::string& prompt) { return kx::ConsoleReadAnswer(prompt).value_or(""); }

int ParamIndex(const std::string& name) {
    const std::vector<std::string>& params = State().params;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (kx::SameText(params[i], "/" + name)) return static_cast<int>(i) + 1;
    }
    return -1;
}

std::string ParamValue(const std::string& name) {
    const int index = ParamIndex(name);
    const std::vector<std::string>& params = State().params;
    // Positions count from 1, so the value's zero-based position is the switch's own.
    if (index < 0 || static_cast<std::size_t>(index) >= params.size()) return "";
    return params[static_cast<std::size_t>(index)];
}

void ConsoleMessage(const std::string& text) {
    if (!text.empty()) ConsoleWriteLn(text);
}

void ConsoleStepMessage(const std::string& text, std::int32_t, std::int32_t) {
    if (!text.empty()) ConsoleWriteLn(text);
}

void ConsoleProgress(std::int64_t done, std::int64_t total) {
    ConsoleState& state = State();
    if (!ConsoleAvailable() || total <= 0) return;
    const bool terminal = kx::console::OutputIsTerminal();
    const Clock::time_point now = Clock::now();
    const bool finished = done >= total;
    if (done == 0) state.progressDue = now + (terminal ? Clock::duration::zero() : kPlainProgressEvery);
    // The last line on a terminal stays; elsewhere the next step's line says the copy is done.
    if (now < state.progressDue && !(finished && state.progressLineOpen)) return;
    state.progressDue = now + (terminal ? kTerminalProgressEvery : kPlainProgressEvery);
    const std::string text =
        kx::Format(kx::GetAddedText(kx::AddedText::CopiedSoFar), {done / kMegabyte, total / kMegabyte});
    if (!terminal) {
        ConsoleWriteLn(text);
        return;
    }
    std::string line = std::string(kx::console::LineStart()) + PromptedLines(text, false);
    if (finished) line += kx::console::LineEnd();
    kx::console::Write(line);
    state.progressLineOpen = !finished;
}

namespace kx {

std::optional<std::string> ConsoleReadAnswer(const std::string& prompt) {
    if (!ConsoleAvailable()) return std::nullopt;
    ConsoleWrite(prompt + " ");
    auto line = console::ReadLine(State().stopRequests);
    if (!line) return std::nullopt;
    return FromConsole(*line);
}

void SetConsoleParams(std::vector<std::string> arguments) { State().params = std::move(arguments); }

int MorvaneConsoleView::ParamIndex(const std::string& name) const { return ::ParamIndex(name); }

std::string MorvaneConsoleView::ParamValue(const std::string& name) const { return ::ParamValue(name); }

void MorvaneConsoleView::WriteLn(const std::string& text) { ConsoleWriteLn(text); }

std::optional<std::string> MorvaneConsoleView::ReadLn(const std::string& prompt) {
    return ConsoleReadAnswer(prompt);
}

void MorvaneConsoleView::Message(const std::string& text) { ConsoleMessage(text); }

void MorvaneConsoleView::StepMessage(const std::string& text, std::int32_t total, std::int32_t position) {
    ConsoleStepMessage(text, total, position);
}

void MorvaneConsoleView::Progress(std::int64_t done, std::int64_t total) { ConsoleProgress(done, total); }

void MorvaneConsoleView::ShowWarning(const std::string& text) { ConsoleWriteLn(text); }

bool MorvaneConsoleView::AskYesNo(const std::string& question) {
    return UpperAscii(Trim(ConsoleReadLn(question))) == "Y";
}

}  // namespace kx
