// The program's wizard mode.
#pragma once

namespace kx {

/// Shows the wizard until the user closes it; returns the program's exit code.
int RunWizard(int argc, char** argv);

}  // namespace kx
