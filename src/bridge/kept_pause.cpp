#include "bridge/kept_pause.h"

#include <expected>
#include <optional>
#include <variant>

#include "base/log.h"
#include "base/saturating.h"
#include "engine/engine_commands.h"

namespace calmora {

namespace {

// A pause that cannot be kept still holds for this run. The start goes
// first: a start kept without its end lets a stale end go at the next start.
void keep(SettingsStores& stores, StoreJson until, StoreJson at) {
    auto store = stores.load(kSettingsFile);
    auto kept = store ? (*store)->set(kPausedAtKey, std::move(at)) : std::unexpected(store.error());
    if (kept) kept = (*store)->set(kPausedUntilKey, std::move(until));
    if (kept) kept = (*store)->save();
    if (!kept) logf("pause: not kept in {} ({}) — it holds until Calmora ends", kSettingsFile, kept.error());
}

// A kept value; nothing when none is kept or it is null.
std::optional<StoreJson> kept_value(const SettingsStore& store, std::string_view key) {
    auto value = store.get(key);
    if (value && value->is_null()) return std::nullopt;
    return value;
}

// How long the pause ending at `end` had when it was chosen: nothing in a
// file from before the start was kept, an error when the start kept is not
// a whole second before the end, within what a pause lasts.
std::expected<std::optional<int64_t>, std::monostate> chosen_length(const SettingsStore& store, int64_t end) {
    const auto at = kept_value(store, kPausedAtKey);
    if (!at) return std::nullopt;
    const int64_t length = at->is_number_integer() ? sat_sub(end, at->get<int64_t>()) : 0;
    if (length <= 0 || length > kLongestPauseSecs) return std::unexpected(std::monostate{});
    return length;
}

void restore(SharedTimer& timer, int64_t until, PauseClocks now, const char* why) {
    pause_reminders(timer, running_pause(until, now));
    logf("pause: reminders stay paused until {}{}", pause_end_text(until, now.wall), why);
}

}  // namespace

void pause_and_keep(SharedTimer& timer, SettingsStores& stores, int64_t until, PauseClocks now) {
    pause_reminders(timer, running_pause(until, now));
    logf("pause: reminders paused until {}", pause_end_text(until, now.wall));
    keep(stores, until, now.wall);
}

void resume_and_keep(SharedTimer& timer, SettingsStores& stores) {
    if (resume_reminders(timer)) emit_log("pause: reminders resumed");
    keep(stores, nullptr, nullptr);
}

void restore_kept_pause(SharedTimer& timer, SettingsStores& stores, PauseClocks now) {
    const auto store = stores.load(kSettingsFile);
    if (!store) return;
    const auto value = kept_value(**store, kPausedUntilKey);
    if (!value) return;
    if (!value->is_number_integer()) {
        emit_log("pause: the kept end is not a time — let go");
        return;
    }
    const auto until = value->get<int64_t>();
    if (until <= now.wall) return;  // ran out while Calmora was not running
    const auto length = chosen_length(**store, until);
    if (!length) {
        emit_log("pause: the kept start does not fit the kept end — let go");
        return;
    }
    const int64_t left = sat_sub(until, now.wall);
    if (!*length && left > kLongestPauseSecs) {
        logf("pause: the kept end is further ahead than a pause lasts ({}) — let go", pause_end_text(until, now.wall));
        return;
    }
    if (!*length || left <= **length) {
        restore(timer, until, now, "");
        return;
    }
    // Kept anew from now, so that the next start cannot give it its whole length again.
    const int64_t cut = sat_add(now.wall, **length);
    restore(timer, cut, now, " — the clock reads earlier than when the pause was chosen");
    keep(stores, cut, now.wall);
}

}  // namespace calmora
