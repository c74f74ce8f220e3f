// A console front end for conversions run in the test's own process: it takes its switches and answers from
// the test and records every line it is given, in order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "control/kxConsoleFrontEnd.h"

namespace kxtest {

class RecordingConsole : public kx::ConsoleFrontEnd {
public:
    std::map<std::string, std::string> switches;  // name -> value ("" for /S)
    std::deque<std::string> answers;
    std::vector<std::string> lines;
    /// Sees each progress line (engine and step messages) as it comes, on the thread that gives it.
    std::function<void(const std::string& line)> onProgressLine;

    int ParamIndex(const std::string& name) const override { return switches.contains(name) ? 1 : -1; }
    std::string ParamValue(const std::string& name) const override {
        const auto found = switches.find(name);
        return found == switches.end() ? "" : found->second;
    }
    void WriteLn(const std::string& text) override { lines.push_back(text); }
    std::optional<std::string> ReadLn(const std::string& prompt) override {
        lines.push_back(prompt);
        if (answers.empty()) return std::nullopt;
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Message(const std::string& text) override { ProgressLine(text); }
    void StepMessage(const std::string& text, std::int32_t, std::int32_t) override { ProgressLine(text); }
    void Progress(std::int64_t, std::int64_t) override {}

private:
    void ProgressLine(const std::string& text) {
        lines.push_back(text);
        if (onProgressLine) onProgressLine(text);
    }
};

}  // namespace kxtest
