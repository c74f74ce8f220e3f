// The texts of what a step of the engine ends with: its error, a stop, a second attempt.
#pragma once

#include <string>
#include <vector>

#include "base/kxMorvaneLocalization_unit.h"

namespace kx {

/// Appended to the step line of a second attempt, in the current language.
std::string SecondAttemptSuffix();

/// What a stopped action says, in the current language.
std::string StoppedOnRequest();

/// The lines joined with CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

/// The headline of a failed step, a line break and what went wrong.
std::string ErrorText(TkxLocalizedStringID headline, const std::string& detail);

}  // namespace kx
