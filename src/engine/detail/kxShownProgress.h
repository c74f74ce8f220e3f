// Where a running backup or restore is, shown as the engine's messages and on the progress bar.
#pragma once

#include <chrono>
#include <string>

#include "engine/kxGbakOutput.h"
#include "engine/kxMorvane_unit.h"

namespace kx {

/// Shows where a running backup or restore is, as the engine's messages, at most once a second and only when
/// it has moved on.
class ShownProgress {
public:
    explicit ShownProgress(const TkxMorvane& engine);
    void Take(const std::string& line) { gbak_.Take(line); }
    void ShowWhenDue();

private:
    using Clock = std::chrono::steady_clock;
    const TkxMorvane& engine_;
    GbakProgress gbak_;
    /// The bar per index once the restore builds them, with its own caption.
    void ShowIndexProgress();

    std::string shown_;
    int tablesShown_ = 0;
    int indicesShown_ = -1;
    Clock::time_point due_;
};

}  // namespace kx
