// Program entry: no argument starts the wizard, any argument one conversion in the console.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/kxMorvaneConsoleView_unit.h"
#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "base/kxScope.h"
#include "base/kxText.h"
#include "control/kxMorvaneController_unit.h"
#include "engine/kxLanguageFiles.h"
#include "platform/kxCharset.h"
#include "platform/kxConsole.h"
#include "platform/kxEnvironment.h"
#include "platform/kxSignals.h"
#ifdef MORVANE_WIZARD
#include "ui/kxWizard.h"
#endif

namespace {

constexpr const char* kVersionText = "morvane 0.1.0\n";
#ifdef MORVANE_WIZARD
constexpr const char* kNoDisplayText =
    "Morvane: no display to show the wizard on; convert in the console with /DB (see --help).\n";
#else
constexpr const char* kWizardMissingText =
    "Morvane: this build has no wizard; convert in the console with /DB (see --help).\n";
#endif
constexpr const char* kHelpText =
    "Usage: morvane [/DB file] [/COPY file] [/BACKUP file] [/PAGE size] [/BUFF pages] [/CHARSET name] [/S]\n"
    "Converts a Firebird database or backup file to Firebird 3.0 in the console.\n"
    "  /DB file        the database (.fdb, .gdb, .ib) or backup (.fbk, .gbk) to convert; asked for when\n"
    "                  absent\n"
    "  /COPY file      the work copy (for a backup: the result)\n"
    "  /BACKUP file    the backup work file\n"
    "  /PAGE size      page size of the new database (at least 4096)\n"
    "  /BUFF pages     page buffers of the new database\n"
    "  /CHARSET name   connection and restore character set\n"
    "  /S              start without asking\n"
    "Switch names are compared without regard to case; each value is the argument that follows its switch.\n"
    "Without arguments the program starts its wizard; --help, -h, -help, /? or /HELP shows this text.\n"
    "Exit codes: 0 converted, or the start declined; 1 wrong switches, or a source that cannot be opened;\n"
    "  2 the conversion failed or was stopped (the source is left as it was).\n";

// Exit codes: a converted database or a start the user declined, wrong switches or a source that cannot be
// opened, a conversion that failed or was stopped.
constexpr int kExitDone = 0;
constexpr int kExitCannotStart = 1;
constexpr int kExitConversionFailed = 2;

// Settings and preparation errors end the run here; the conversion's own errors are reported by the worker.
int RunConversion(kx::ConsoleFrontEnd& console) {
    TkxMorvaneController controller(console);
    controller.ReadSettings();
    controller.PrepareConversion();
    try {
        controller.CheckFreeSpace(false);
        controller.StartConversion();
    } catch (const std::exception& e) {
        controller.ReportInterruption(e.what());
        kx::ConversionReport failed;
        failed.Source = controller.Engine().OriginalName;
        failed.Outcome = "failed";
        failed.Message = e.what();
        controller.PrintVerdict(kx::VerdictOf(failed, ""));
        return kExitConversionFailed;
    }
    return controller.Started && !controller.Succeeded ? kExitConversionFailed : kExitDone;
}

// The words that ask for the help, as other programs take them: only as the first argument, so that no
// switch value is ever taken for one.
bool AsksForHelp(const std::string& argument) {
    for (const char* word : {"--help", "-h", "-help", "/?", "/help", "/h"}) {
        if (kx::SameText(argument, word)) return true;
    }
    return false;
}

// The switches the console run knows; all but /S take the argument after them as their value.
constexpr const char* kValueSwitches[] = {"/DB", "/COPY", "/BACKUP", "/PAGE", "/BUFF", "/CHARSET"};

bool IsValueSwitch(const std::string& argument) {
    for (const char* known : kValueSwitches) {
        if (kx::SameText(argument, known)) return true;
    }
    return false;
}

// "/NAME" or "/NAME=..." with no further "/" or "." in the name: a path beginning with "/" is no switch.
bool LooksLikeSwitch(const std::string& argument) {
    const std::string name = argument.substr(0, argument.find('='));
    return name.size() > 1 && name.front() == '/' && name.find_first_of("/.", 1) == std::string::npos;
}

// An argument that looks like a switch but names none is named, so that a mistyped switch is not passed over
// in silence; the value after a switch is never taken for one.
void WarnOfUnknownSwitches(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (IsValueSwitch(argument)) {
            ++i;
        } else if (LooksLikeSwitch(argument) && !kx::SameText(argument, "/S")) {
            ConsoleWriteLn(kx::Format(kx::GetAddedText(kx::AddedText::UnknownSwitch), {argument}));
        }
    }
}

// There is no message box in the console: the error goes to standard error, a line of its own per line.
void ShowFatalError(const std::string& message) {
    std::string text;
    for (const char character : message) {
        if (character != '\r') text += character;
    }
    kx::console::WriteError(kx::ToConsole(text) + std::string(kx::console::LineEnd()));
}

int RunConsole(std::vector<std::string> arguments) {
    // Ctrl+C and termination requests stop the conversion in order instead of ending the process.
    kx::InstallStopRequestHandlers();
    InitConsole();
    WarnOfUnknownSwitches(arguments);
    kx::SetConsoleParams(std::move(arguments));
    kx::MorvaneConsoleView console;
    // The engine's questions go to the console while it lives.
    kx::SetUserInteraction(&console);
    const kx::ScopeExit questions([] { kx::SetUserInteraction(nullptr); });
    try {
        const int exitCode = RunConversion(console);
        // A run started without questions and fed by no terminal has nobody to press a key.
        if (console.ParamIndex("S") < 0 || kx::console::InputIsTerminal())
            ConsoleReadLn(GetLocalizedString(lsPressAnyButton));
        return exitCode;
    } catch (const kx::EndProgram& end) {
        return end.ExitCode();
    } catch (const std::exception& e) {
        ShowFatalError(e.what());
        return kExitCannotStart;
    }
}

}  // namespace

int main(int argc, char** argv) {
    kx::charset::SelectProcessEncoding();
    SelectStartLanguage();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.empty()) {
#ifdef MORVANE_WIZARD
        // Without a display the toolkit would end the process with a message of its own.
        if (!kx::platform::GraphicalDisplayAvailable()) {
            std::cerr << kNoDisplayText;
            return kExitCannotStart;
        }
        return kx::RunWizard(argc, argv);
#else
        std::cerr << kWizardMissingText;
        return kExitCannotStart;
#endif
    }
    if (arguments.front() == "--version") {
        std::cout << kVersionText;
        return 0;
    }
    if (AsksForHelp(arguments.front())) {
        std::cout << kHelpText;
        return 0;
    }
    return RunConsole(arguments);
}
