// How the core speaks to the user outside the log: warnings and Yes/No questions. The wizard shows message
// boxes on its main thread, the console prints and reads a line; the default answers No.
#pragma once

#include <string>

namespace kx {

class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    /// Shows a warning with an OK button and waits until it is acknowledged.
    virtual void ShowWarning(const std::string& text) = 0;
    /// Asks a question; true only for an explicit Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
};

/// The process-wide front end; a default that writes warnings to standard error and answers No.
UserInteraction& CurrentUserInteraction();
/// Installs a front end (not owned; nullptr restores the default).
void SetUserInteraction(UserInteraction* interaction);

}  // namespace kx
