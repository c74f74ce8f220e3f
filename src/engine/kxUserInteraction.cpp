#include "engine/kxUserInteraction.h"

#include <iostream>

namespace kx {

namespace {

class StandardErrorInteraction : public UserInteraction {
public:
    void ShowWarning(const std::string& text) override { std::cerr << text << '\n'; }
    bool AskYesNo(const std::string&) override { return false; }
};

StandardErrorInteraction defaultInteraction;
UserInteraction* current = &defaultInteraction;

}  // namespace

UserInteraction& CurrentUserInteraction() { return *current; }

void SetUserInteraction(UserInteraction* interaction) {
    current = interaction ? interaction : &defaultInteraction;
}

}  // namespace kx
