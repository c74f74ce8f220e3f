// Shared test helpers: scratch directories and small file utilities.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include <gtest/gtest.h>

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

/// Writes bytes to a file, replacing it.
void WriteFile(const std::string& path, const std::string& bytes);
/// The whole content of a file; throws when it cannot be read.
std::string ReadFile(const std::string& path);
/// The fixtures folder shared with the project (read-only).
std::string FixturePath(const std::string& relative);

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
