// Where a step of a conversion stands in the whole of it, by the usual share of each step in the time a
// conversion takes, so that one bar can show the whole.
#pragma once

#include <string_view>

namespace kx {

/// In per mille of the whole: what the steps before it take, and what the step itself takes.
struct StepShare {
    int Done = 0;
    int Own = 0;
};

/// The share of a timed step on the road of a database source or of a backup source. Steps a road leaves out
/// count as done once a later step begins; a step the road does not know has no share of its own.
StepShare ShareOfStep(std::string_view step, bool backupSource);

}  // namespace kx
