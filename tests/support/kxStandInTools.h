// Kits and scripted stand-ins for their tools (gbak, gfix, instsvc), the engine in a program directory of its
// own, and the small databases the backup, restore and repair tests work on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/kxMorvane_unit.h"
#include "engine/kxUserInteraction.h"
#include "support/kxProgramDirectory.h"

namespace kxtest {

/// The SYSDBA password the engine reads in these tests (through MORVANE_PASSWORD).
inline constexpr char kTestPassword[] = "Test-Pw-7731";

/// A program directory holding a copy of the Firebird 3.0 kit under FB/fb30, set as the program directory
/// while it lives; kits of the other kinds are made beside it per test.
class KitProgramDirectory {
public:
    KitProgramDirectory();

    const std::string& Path() const { return directory_.Path(); }
    std::string File(const std::string& name) const { return directory_.File(name); }
    /// FB/<folder>/ of the kind, with a trailing separator.
    std::string KitDirectory(TkxServerKind kind) const;
    /// The kind's kit as a copy of the Firebird 3.0 kit: the real library and tools under an old kit's name.
    std::string CopyFirebird30Kit(TkxServerKind kind) const;
    /// The kind's kit as an empty directory, for stand-in tools only.
    std::string MakeEmptyKit(TkxServerKind kind) const;

private:
    ScopedProgramDirectory directory_;
};

/// Sets an environment variable for the lifetime of the object and then puts the old state back.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    bool wasSet_ = false;
    std::string oldValue_;
};

/// Answers the engine's questions with the given answers in turn (then No) and keeps the questions.
class ScriptedAnswers : public kx::UserInteraction {
public:
    explicit ScriptedAnswers(std::vector<bool> answers = {});
    ~ScriptedAnswers() override;
    void ShowWarning(const std::string& text) override { warnings.push_back(text); }
    bool AskYesNo(const std::string& question) override;
    void SetAnswers(std::vector<bool> answers) { answers_ = std::move(answers); }

    std::vector<std::string> questions;
    std::vector<std::string> warnings;

private:
    std::vector<bool> answers_;
};

/// Makes SIGINT and SIGTERM stop requests, as the program does at its start before it loads any kit (a kit's
/// library puts back at its unloading the handlers it found at its loading).
struct StopSignalsCounted {
    StopSignalsCounted();
};

/// The engine in a program directory of its own, logging in with kTestPassword, its log lines collected.
struct EngineUnderTest {
    EngineUnderTest();
    /// Whether a logged line contains the text.
    bool Logged(const std::string& text) const;
    /// How many time-stamped lines carry exactly this text.
    int CountLoggedSteps(const std::string& text) const;

    StopSignalsCounted stopSignals;
    KitProgramDirectory directory;  // before the engine, which loads its kit from here
    ScopedEnvironmentVariable password{"MORVANE_PASSWORD", kTestPassword};
    ScriptedAnswers answers;
    TkxMorvane engine;
    std::vector<std::string> messages;
};

/// One call of a stand-in tool: its arguments, and the variables the engine sets for tools.
struct StandInCall {
    std::vector<std::string> arguments;
    std::string iscUser;
    std::string iscPassword;
    std::string firebird;
};

/// A stand-in's body that asks the program to stop, as Ctrl+C in the tool's console would, and then hangs.
inline constexpr char kStopThenHang[] = "kill -INT $PPID\nexec sleep 600";

/// Writes an executable bash script standing in for a kit's tool: it records each call, then runs `body`,
/// which sees the arguments as "$1", "$2", ... Missing directories are created.
void WriteStandInTool(const std::string& path, const std::string& body);
/// The calls of a stand-in tool so far, in order.
std::vector<StandInCall> StandInCalls(const std::string& path);

/// Creates a Firebird 3.0 database (default character set WIN1251) with the kit: table PEOPLE (ID, NAME)
/// holding the names, an index, a view and a procedure. The engine's library must be unloaded.
void CreatePeopleDatabase(const std::string& kitDirectory, const std::string& path,
                          const std::vector<std::string>& names, int pageSize = 8192);
/// Leaves a dead transaction in a database of CreatePeopleDatabase: one that inserted a row without an undo
/// log and rolled back, so that a sweep has a version to remove. The engine's library must be unloaded.
void LeaveADeadTransaction(const std::string& kitDirectory, const std::string& path);
/// The names of PEOPLE in ID order, read through the engine with the Firebird 3.0 kit; disconnects again.
std::vector<std::string> ReadPeople(TkxMorvane& engine, const std::string& path);
/// Names with Cyrillic letters, quotes and an empty one.
std::vector<std::string> SamplePeople();

}  // namespace kxtest
