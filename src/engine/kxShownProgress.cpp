// Where a running backup or restore is, shown once a second and table by table.
#include "engine/detail/kxShownProgress.h"

#include <algorithm>
#include <cstdint>

#include "base/kxAddedTexts.h"

namespace kx {

namespace {

constexpr std::chrono::seconds kProgressEvery{1};

}  // namespace

ShownProgress::ShownProgress(const TkxMorvane& engine)
    : engine_(engine), due_(Clock::now() + kProgressEvery) {}

void ShownProgress::ShowIndexProgress() {
    if (gbak_.IndicesStarted() == indicesShown_) return;
    if (indicesShown_ < 0 && engine_.OnStepCaption) {
        engine_.OnStepCaption(GetAddedText(AddedText::CreatingIndices));
    }
    indicesShown_ = gbak_.IndicesStarted();
    if (engine_.OnStepMessage) {
        engine_.OnStepMessage("", gbak_.IndicesDeclared(), std::min(indicesShown_, gbak_.IndicesDeclared()));
    }
}

void ShownProgress::ShowWhenDue() {
    if (gbak_.CreatingIndices()) ShowIndexProgress();
    // The bar moves table by table when the number of tables is known; the log line once a second.
    const std::int64_t tables = engine_.ExpectedTables;
    if (!gbak_.CreatingIndices() && tables > 0 && gbak_.TablesStarted() != tablesShown_ &&
        engine_.OnStepMessage) {
        tablesShown_ = gbak_.TablesStarted();
        engine_.OnStepMessage("", static_cast<std::int32_t>(tables),
                              static_cast<std::int32_t>(std::min<std::int64_t>(tablesShown_, tables)));
    }
    if (Clock::now() < due_ || gbak_.Current() == shown_) return;
    shown_ = gbak_.Current();
    engine_.Message("  " + shown_);
    due_ = Clock::now() + kProgressEvery;
}

}  // namespace kx
