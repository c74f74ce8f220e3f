// Shared test helpers: scratch directories and small file utilities.
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kxProcess.h"

namespace kxtest {

/// A fresh directory under the system's temporary directory, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The directory, with a trailing separator.
    const std::string& Path() const { return path_; }
    /// Path() + name.
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

/// What a program run by RunCommand did.
struct CommandResult {
    int exitCode = -1;
    /// Its standard output and standard error, in the order written.
    std::string output;
};

/// Runs a program from its arguments (a path; never through a shell), with the variables set on top of the
/// environment, and waits for its end; throws when it cannot be started.
CommandResult RunCommand(const std::vector<std::string>& arguments,
                         const kx::EnvironmentVariables& environment = {});

/// Writes bytes to a file, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
/// The whole content of a file; throws when it cannot be read.
std::string ReadFile(const std::string& path);
/// A file or folder of the project's sources ("DefData/languages.ini").
std::string SourcePath(const std::string& relative);
/// The folder the build puts the program in, beside its DefData and its Firebird 3.0 kit.
std::string BuiltProgramDirectory();
/// A file of the fixtures folder shared beside the project (read-only): "real/…", "made/…".
std::string FixturePath(const std::string& relative);
/// A kit of the kits folder shared beside the project (read-only): "fb25".
std::string SharedKitPath(const std::string& relative);
/// Empty when the shared folder holds the fixture or kit at `path`; else a sentence saying what is missing.
std::string MissingShared(const std::string& path);
/// Whether this is a CI run (CI=true): it has the shared folder, so a test that needs it must not skip.
bool InContinuousIntegration();

/// Skips the test when the shared folder beside the project lacks `path` (FixturePath, SharedKitPath), saying
/// what is missing; in CI the test fails instead. In a test's body or SetUp.
#define KXTEST_REQUIRE_SHARED(path)                                                              \
    if (const std::string kxtestMissing = kxtest::MissingShared(path); !kxtestMissing.empty()) { \
        if (kxtest::InContinuousIntegration()) FAIL() << kxtestMissing;                          \
        GTEST_SKIP() << kxtestMissing;                                                           \
    }

/// A test name made from a fixture's file name: its stem, every character but letters and digits as "_".
std::string TestNameOfFile(const std::string& path);

/// The message of the exception of type E that the action throws; when it throws nothing, a test failure and
/// an empty text. An exception of another type goes on to the test.
template <typename E = std::exception, typename Action>
std::string MessageOfThrown(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const E& error) {
        return error.what();
    }
    ADD_FAILURE() << "no exception was thrown";
    return {};
}

}  // namespace kxtest
