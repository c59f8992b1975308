#pragma once
// Short eye breaks inside a session: after so much screen time, a few
// seconds of looking at something far away. They come only in a session,
// never in its last five minutes (the heads-up and the break come then),
// and wait while reminders are held.

#include <cstdint>

#include "db/logical_phase.h"

namespace calmora {

inline constexpr uint64_t kDefaultEyeBreakEveryMin = 20;
inline constexpr uint64_t kDefaultEyeBreakSecs = 20;

struct EyeBreakSettings {
    bool on = false;
    uint64_t every_min = kDefaultEyeBreakEveryMin;  // 1 to 60
    uint64_t secs = kDefaultEyeBreakSecs;           // 10 to 60
    bool operator==(const EyeBreakSettings&) const = default;

    // Within their ranges.
    EyeBreakSettings clamped() const;
};

// What one second brought.
enum class EyeBreakTurn { None, Show, TakenByIdle };

// What the clock reads of one second of the timer.
struct EyeBreakSecond {
    LogicalPhase phase = LogicalPhase::Active;
    uint64_t idle_reading = 0;
    uint64_t session_left = 0;
    bool held = false;  // a pause, or what holds the break window (full screen, Do Not Disturb)
};

// Counts a session's screen time since the last eye break, the last long
// break or the session's start. An idle stretch as long as an eye break
// counts as one taken. One that falls due while the person has looked away
// for less than that waits for their return (or counts as taken, should the
// stretch grow long enough); one held waits until it is no longer held.
class EyeBreakClock {
public:
    EyeBreakTurn tick(const EyeBreakSettings& settings, const EyeBreakSecond& second);

private:
    uint64_t screen_secs_ = 0;
    bool stretch_counted_ = false;  // the idle stretch in progress was taken as an eye break
};

}  // namespace calmora
