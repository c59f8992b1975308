#include "engine/eye_breaks.h"

#include <algorithm>
#include <utility>

namespace calmora {

namespace {

// The session's last minutes belong to the heads-up and the break.
constexpr uint64_t kQuietBeforeBreakSecs = 5 * 60;

}  // namespace

EyeBreakSettings EyeBreakSettings::clamped() const {
    return {on, std::clamp<uint64_t>(every_min, 1, 60), std::clamp<uint64_t>(secs, 10, 60)};
}

EyeBreakTurn EyeBreakClock::tick(const EyeBreakSettings& wanted, const EyeBreakSecond& second) {
    const auto settings = wanted.clamped();
    // A long break rests the eyes too; a clock switched off starts afresh.
    if (!settings.on || second.phase == LogicalPhase::Break) {
        screen_secs_ = 0;
        stretch_counted_ = false;
        return EyeBreakTurn::None;
    }
    if (second.phase == LogicalPhase::Overtime) return EyeBreakTurn::None;
    if (second.idle_reading >= settings.secs) {
        if (std::exchange(stretch_counted_, true)) return EyeBreakTurn::None;
        screen_secs_ = 0;
        return EyeBreakTurn::TakenByIdle;
    }
    if (second.idle_reading == 0) stretch_counted_ = false;
    ++screen_secs_;
    if (screen_secs_ < settings.every_min * 60) return EyeBreakTurn::None;
    if (second.held || second.session_left <= kQuietBeforeBreakSecs || second.idle_reading > 0)
        return EyeBreakTurn::None;
    screen_secs_ = 0;
    return EyeBreakTurn::Show;
}

}  // namespace calmora
