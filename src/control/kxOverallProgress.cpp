#include "control/detail/kxOverallProgress.h"

#include <iterator>
#include <vector>

namespace kx {

namespace {

// A part of the road with its weight; the backup and the restore of the file road share the slot of the
// streamed backup, in which they come one after the other.
struct Slot {
    std::string_view step;
    int weight;
    std::string_view slot;  // the slot it fills; itself when empty
};

// Weights from the step times of converted databases of 100 MB and more, where the backup and the restore
// take most of the time; the fixed steps take about what they take on small files. Each road adds up to 1000.
constexpr Slot kWorkOnTheCopy[] = {
    {"inventory", 10, ""},          {"check", 40, ""},
    {"work table", 5, ""},          {"metadata pass before the backup", 10, ""},
    {"text character sets", 5, ""}, {"BLOB conversion", 10, ""},
};

constexpr Slot kWorkOnTheResult[] = {
    {"metadata pass after the restore", 25, ""},
    {"work table drop", 5, ""},
    {"verification", 20, ""},
    {"write mode", 5, ""},
    {"swap", 5, ""},
};

constexpr std::string_view kStream = "backup streamed into the restore";

std::vector<Slot> Road(bool backupSource) {
    std::vector<Slot> road{backupSource ? Slot{"restore of the backup", 490, ""} : Slot{"copy", 80, ""}};
    road.insert(road.end(), std::begin(kWorkOnTheCopy), std::end(kWorkOnTheCopy));
    // A backup source's second trip is the shorter: its first restore has collected the garbage.
    const int backup = backupSource ? 160 : 330;
    const int restore = backupSource ? 210 : 450;
    road.push_back({kStream, backup + restore, ""});
    road.push_back({"backup", backup, kStream});
    road.push_back({"restore", restore, kStream});
    road.insert(road.end(), std::begin(kWorkOnTheResult), std::end(kWorkOnTheResult));
    return road;
}

}  // namespace

StepShare ShareOfStep(std::string_view step, bool backupSource) {
    const std::vector<Slot> road = Road(backupSource);
    const Slot* found = nullptr;
    int total = 0;
    for (const Slot& slot : road) {
        if (slot.step == step) found = &slot;
        if (slot.slot.empty()) total += slot.weight;
    }
    if (found == nullptr) return {};
    const std::string_view slotName = found->slot.empty() ? found->step : found->slot;
    int done = 0;
    for (const Slot& slot : road) {
        if (slot.step == slotName) break;
        if (slot.slot.empty()) done += slot.weight;
    }
    // A part of a slot starts after the parts before it in that slot.
    for (const Slot& part : road) {
        if (&part == found) break;
        if (!found->slot.empty() && part.slot == found->slot) done += part.weight;
    }
    return {done * 1000 / total, found->weight * 1000 / total};
}

}  // namespace kx
