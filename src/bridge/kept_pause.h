#pragma once
// Pausing reminders from a page or the tray menu: the timer holds the break
// window and the heads-up, and the main page's settings file keeps the
// pause's end ("pausedUntil", Unix seconds; null once resumed) so that a
// pause until tomorrow outlives a restart. Each change is logged.
// The core's main thread.

#include <cstdint>
#include <string_view>

#include "bridge/settings_store.h"
#include "engine/reminder_pause.h"
#include "engine/timer_state.h"

namespace calmora {

inline constexpr std::string_view kPausedUntilKey = "pausedUntil";

void pause_and_keep(SharedTimer& timer, SettingsStores& stores, PauseLength length, int64_t now);
void resume_and_keep(SharedTimer& timer, SettingsStores& stores);

// At start-up: a kept pause still to come goes on. An end that is past, not
// a whole number, or further ahead than any pause lasts is let go.
void restore_kept_pause(SharedTimer& timer, SettingsStores& stores, int64_t now);

}  // namespace calmora
