// Runs the real morvane program in a program directory of its own, with piped input and captured output, and
// makes the databases it converts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/kxAddedTexts.h"
#include "base/kxMorvaneLocalization_unit.h"
#include "support/kxTestSupport.h"

namespace kxtest {

struct MorvaneRunOptions {
    std::vector<std::string> arguments;
    /// Written to the program's standard input, which is then closed (or kept open until the program ends).
    std::string input;
    bool keepInputOpen = false;
    /// Variables set on top of the test's environment (LC_ALL is uk_UA.UTF-8, the start language, unless
    /// given here).
    std::vector<std::pair<std::string, std::string>> environment;
    /// Looked at with the standard output so far; when it first says yes, the program gets `interrupts`
    /// SIGINTs.
    std::function<bool(const std::string& output)> interruptWhen;
    int interrupts = 1;
    /// Runs once, the first time `actWhen` says yes to the standard output so far: another program's work
    /// while the run goes on.
    std::function<bool(const std::string& output)> actWhen;
    std::function<void()> action;
    std::chrono::seconds timeout{300};
};

struct MorvaneRunResult {
    std::string output;
    std::string errors;
    int exitCode = -1;  // 128 + the signal's number when a signal ended the program
    bool timedOut = false;
    bool interrupted = false;

    /// The standard output's lines, without their line ends.
    std::vector<std::string> OutputLines() const;
};

/// Starts the program with the arguments, feeds the input and waits for the end (the working directory is
/// the test's).
MorvaneRunResult RunProgram(const std::string& program, const MorvaneRunOptions& options);
/// An unattended console conversion of the source: every question is answered yes (warnings that a plain
/// restore prints as well ask whether to go on).
MorvaneRunOptions UnattendedConversionOptions(const std::string& source);
/// Copies the real fixture (fixtures/real/`fixture`) to `path`, where a run may write it; returns `path`.
std::string CopyRealFixture(const std::string& fixture, const std::string& path);

/// A temporary program directory holding a copy of the built morvane, its DefData and the Firebird 3.0 kit.
class MorvaneProgramDirectory {
public:
    MorvaneProgramDirectory();

    const std::string& Path() const { return dir_.Path(); }
    std::string Binary() const { return dir_.File("morvane"); }
    std::string KitDirectory() const { return dir_.File("FB/fb30/"); }
    MorvaneRunResult Run(const MorvaneRunOptions& options) const { return RunProgram(Binary(), options); }
    /// The identifier's text in the language a console run from here starts with.
    std::string Text(TkxLocalizedStringID id) const;
    /// An added text in that language.
    std::string Text(kx::AddedText id) const;

private:
    TempDir dir_;
};

/// Creates a Firebird 3.0 database with the kit (page size 8192, WIN1251) holding table T with `rows` rows of
/// about 1 KB, and closes it again.
void CreateDatabase(const std::string& kitDirectory, const std::string& path, int rows = 1);
/// Adds table N holding `rows` rows of one integer: many records in few bytes, quick to make, slow to
/// restore.
void AddNarrowTable(const std::string& kitDirectory, const std::string& path, int rows);
/// Adds rows to table T until the file has at least `bytes` bytes.
void GrowDatabase(const std::string& kitDirectory, const std::string& path, std::int64_t bytes);
/// The number of rows of table T, read with the kit.
std::int64_t CountRows(const std::string& kitDirectory, const std::string& path);
/// The number of rows of every table of a database (views and system tables left out), read with the kit.
std::map<std::string, std::int64_t> TableRowCounts(const std::string& kitDirectory, const std::string& path);
/// A plain restore of a backup through the kit's service manager, replacing the target; page size 0 leaves
/// the server's choice; a character set fixes malformed metadata and data from it.
void PlainRestore(const std::string& kitDirectory, const std::string& backup, const std::string& target,
                  int pageSize, const std::string& fixFssCharacterSet = "");
/// A plain backup of a database through the kit's service manager.
void PlainBackup(const std::string& kitDirectory, const std::string& database, const std::string& backup);
/// The on-disk structure "major.minor" of a database, read with the kit.
std::string OdsVersion(const std::string& kitDirectory, const std::string& path);

/// Whether a database file kept everything but the bookkeeping that opening it writes: the header page and
/// the transaction inventory pages may differ, every other page must be the same.
testing::AssertionResult SourceUntouched(const std::string& before, const std::string& after);

}  // namespace kxtest
