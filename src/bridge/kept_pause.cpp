#include "bridge/kept_pause.h"

#include "base/log.h"
#include "base/saturating.h"
#include "engine/engine_commands.h"

namespace calmora {

namespace {


// A pause that cannot be kept still holds for this run.
void keep(SettingsStores& stores, StoreJson value) {
    auto store = stores.load(kSettingsFile);
    auto kept = store ? (*store)->set(kPausedUntilKey, std::move(value)) : std::unexpected(store.error());
    if (kept) kept = (*store)->save();
    if (!kept) logf("pause: not kept in {} ({}) — it holds until Calmora ends", kSettingsFile, kept.error());
}

}  // namespace

void pause_and_keep(SharedTimer& timer, SettingsStores& stores, PauseLength length, int64_t now) {
    const int64_t until = pause_end(length, now);
    pause_reminders(timer, until);
    logf("pause: reminders paused until {}", pause_end_text(until, now));
    keep(stores, until);
}

void resume_and_keep(SharedTimer& timer, SettingsStores& stores) {
    if (resume_reminders(timer)) emit_log("pause: reminders resumed");
    keep(stores, nullptr);
}

void restore_kept_pause(SharedTimer& timer, SettingsStores& stores, int64_t now) {
    const auto store = stores.load(kSettingsFile);
    if (!store) return;
    const auto value = (*store)->get(kPausedUntilKey);
    if (!value || value->is_null()) return;
    if (!value->is_number_integer()) {
        emit_log("pause: the kept end is not a time — let go");
        return;
    }
    const auto until = value->get<int64_t>();
    if (until <= now) return;  // ran out while Calmora was not running
    if (sat_sub(until, now) > kLongestPauseSecs) {
        logf("pause: the kept end is further ahead than a pause lasts ({}) — let go", pause_end_text(until, now));
        return;
    }
    pause_reminders(timer, until);
    logf("pause: reminders stay paused until {}", pause_end_text(until, now));
}

}  // namespace calmora
