#include "engine/kxUserInteraction.h"

#include <iostream>

namespace {

class StandardErrorInteraction : public IkxUserInteraction {
public:
    void ShowWarning(const std::string& text) override { std::cerr << text << '\n'; }
    bool AskYesNo(const std::string&) override { return false; }
};

StandardErrorInteraction defaultInteraction;
IkxUserInteraction* current = &defaultInteraction;

}  // namespace

IkxUserInteraction& UserInteraction() { return *current; }

void SetUserInteraction(IkxUserInteraction* interaction) {
    current = interaction ? interaction : &defaultInteraction;
}
