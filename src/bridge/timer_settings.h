#pragma once
// The settings the timer runs, as the main page's settings file keeps
// them: read at start, before the first tick, and again after each save of
// that file, so that the timer never waits for a page to learn them. The
// core's main thread.

#include <cstdint>
#include <nlohmann/json.hpp>

#include "bridge/settings_store.h"
#include "engine/timer_state.h"

namespace calmora {

struct TimerSettings {
    uint64_t active_min = kDefaultSessionMinutes;  // "activeMin": a focus session, in minutes
    uint64_t idle_secs = kDefaultIdleThresholdSecs;  // "idleSecs": idle this long counts as away
    bool hold_breaks = kDefaultHoldBreaks;  // "holdBreaks": the break window waits during full screen and Do Not Disturb
    bool heads_up = kDefaultHeadsUp;        // "headsUp": a notification a minute before a session runs out
    bool count_held = kDefaultCountHeld;    // "countHeld": a screen kept awake by an application is screen time
    // "eyeBreaks", "eyeBreakEveryMin" (1 to 60) and "eyeBreakSecs" (10 to 60): short eye breaks
    EyeBreakSettings eye_breaks;
    bool operator==(const TimerSettings&) const = default;

    // By the file's keys.
    nlohmann::json to_json() const;
};

// As the file holds them: a value that is not a whole number from 0 (as a
// page can write one exactly) or not a boolean reads as its default. The
// timer's own rules then clamp them.
TimerSettings stored_timer_settings(SettingsStores& stores);

// At start, before the first tick: the timer runs the stored settings.
TimerSettings start_timer_from_settings(SharedTimer& timer, SettingsStores& stores);

// After a save of the settings file: what changed since `had` reaches the
// timer, and only that (a new session length restarts the session in
// progress; saving anything else must not).
void follow_saved_settings(SharedTimer& timer, SettingsStores& stores, TimerSettings& had);

}  // namespace calmora
