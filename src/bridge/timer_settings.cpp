/*
 * Reads the timer's settings out of the main settings store and hands them to the engine. At start
 * every setting is applied and the result returned; the caller keeps it and passes it back after
 * each save, when only the differences are applied. Both paths read the store in memory through
 * the same function, so they share its defaults and its treatment of bad values.
 */
#include "bridge/timer_settings.h"

#include <optional>

#include "engine/engine_commands.h"

namespace calmora {

namespace {

// The largest whole number a page's JavaScript holds exactly.
constexpr uint64_t kMaxExactCount = (uint64_t{1} << 53) - 1;

std::optional<uint64_t> exact(uint64_t count) {
    return count <= kMaxExactCount ? std::optional(count) : std::nullopt;
}

// The unsigned test must come first, because the library's integer test is also true for unsigned
// numbers. 25 gives 25, while -1, text, booleans and null give nothing.
std::optional<uint64_t> count_of(const StoreJson& value) {
    if (value.is_number_unsigned()) return exact(value.get<uint64_t>());
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        return number < 0 ? std::nullopt : exact(static_cast<uint64_t>(number));
    }
    // A whole number written with a fraction ("25.0") is still whole.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The range is tested before the cast, since converting a negative or too large double to
        // an unsigned integer is undefined. 25.5 casts to 25, differs from it and is rejected; NaN
        // fails the first comparison.
        if (number >= 0 && number <= static_cast<double>(kMaxExactCount) && number == static_cast<uint64_t>(number))
            return static_cast<uint64_t>(number);
    }
    return std::nullopt;
}

// A missing key and an unusable value both give the fallback. Zero is a valid count and passes
// through; no minimum is applied here.
uint64_t count_or(const SettingsStore& store, std::string_view key, uint64_t fallback) {
    const auto value = store.get(key);
    return value ? count_of(*value).value_or(fallback) : fallback;
}

// Only a JSON boolean counts: 1 or "true" gives the fallback.
bool flag_or(const SettingsStore& store, std::string_view key, bool fallback) {
    const auto value = store.get(key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

}  // namespace

// The nested eye-break settings are flattened into three keys. The key names are the same ones
// stored_timer_settings reads, so a rename must be made in both.
nlohmann::json TimerSettings::to_json() const {
    return {{"activeMin", active_min},
            {"idleSecs", idle_secs},
            {"holdBreaks", hold_breaks},
            {"headsUp", heads_up},
            {"countHeld", count_held},
            {"eyeBreaks", eye_breaks.on},
            {"eyeBreakEveryMin", eye_breaks.every_min},
            {"eyeBreakSecs", eye_breaks.secs}};
}

// Each key falls back on its own: with activeMin at -5 and idleSecs at 120, the first takes its
// default and the second stays 120.
TimerSettings stored_timer_settings(SettingsStores& stores) {
    const TimerSettings defaults;
    const auto store = stores.load(kSettingsFile);
    if (!store) return defaults;
    const EyeBreakSettings eye{flag_or(**store, "eyeBreaks", defaults.eye_breaks.on),
                               count_or(**store, "eyeBreakEveryMin", defaults.eye_breaks.every_min),
                               count_or(**store, "eyeBreakSecs", defaults.eye_breaks.secs)};
    // The values are matched to members by position, so two swapped counts would still compile.
    return {count_or(**store, "activeMin", defaults.active_min),  count_or(**store, "idleSecs", defaults.idle_secs),
            flag_or(**store, "holdBreaks", defaults.hold_breaks), flag_or(**store, "headsUp", defaults.heads_up),
            flag_or(**store, "countHeld", defaults.count_held),   eye};
}

TimerSettings start_timer_from_settings(SharedTimer& timer, SettingsStores& stores) {
    const auto settings = stored_timer_settings(stores);
    set_active_duration(timer, settings.active_min);
    set_idle_threshold(timer, settings.idle_secs);
    set_hold_breaks(timer, settings.hold_breaks);
    set_heads_up(timer, settings.heads_up);
    set_count_held(timer, settings.count_held);
    set_eye_breaks(timer, settings.eye_breaks);
    return settings;
}

// `had` must hold what the timer runs now. The eye-break settings are compared as one, so a change
// to any of them sends all three.
void follow_saved_settings(SharedTimer& timer, SettingsStores& stores, TimerSettings& had) {
    const auto wanted = stored_timer_settings(stores);
    if (wanted.active_min != had.active_min) set_active_duration(timer, wanted.active_min);
    if (wanted.idle_secs != had.idle_secs) set_idle_threshold(timer, wanted.idle_secs);
    if (wanted.hold_breaks != had.hold_breaks) set_hold_breaks(timer, wanted.hold_breaks);
    if (wanted.heads_up != had.heads_up) set_heads_up(timer, wanted.heads_up);
    if (wanted.count_held != had.count_held) set_count_held(timer, wanted.count_held);
    if (wanted.eye_breaks != had.eye_breaks) set_eye_breaks(timer, wanted.eye_breaks);
    // Without this, going from 25 to 30 and back to 25 would compare 25 with 25 on the second save
    // and leave the timer at 30.
    had = wanted;
}

}  // namespace calmora
