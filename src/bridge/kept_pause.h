#pragma once
// Pausing reminders from a page or the tray menu: the timer holds the break
// window and the heads-up, and the main page's settings file keeps the
// pause so that a pause until tomorrow outlives a restart: "pausedUntil",
// its end, and "pausedAt", when it was chosen (Unix seconds; both null once
// resumed). Each change is logged. The core's main thread.
//
// A restart cannot tell how long the pause has run when the wall clock was
// set since, so a kept pause lasts at most as long from a start as it had
// when chosen ("pausedUntil" less "pausedAt"): a clock set back cannot
// stretch it. A file from before "pausedAt" keeps the old rule: an end no
// further ahead than any pause lasts.

#include <cstdint>
#include <string_view>

#include "bridge/settings_store.h"
#include "engine/reminder_pause.h"
#include "engine/timer_state.h"

namespace calmora {

inline constexpr std::string_view kPausedUntilKey = "pausedUntil";
inline constexpr std::string_view kPausedAtKey = "pausedAt";

// Pauses until the wall-clock second `until` (pause_end, pause_end_typed).
void pause_and_keep(SharedTimer& timer, SettingsStores& stores, int64_t until, PauseClocks now);
void resume_and_keep(SharedTimer& timer, SettingsStores& stores);

// At start-up: a kept pause still to come goes on, for no longer than it
// had when chosen; one cut short so is kept anew. An end that is past, not
// a whole number, or further ahead than any pause lasts is let go, and so
// is a start that is not a whole number before the end.
void restore_kept_pause(SharedTimer& timer, SettingsStores& stores, PauseClocks now);

}  // namespace calmora
