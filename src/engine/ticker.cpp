#include "engine/ticker.h"

#include <algorithm>
#include <system_error>

#include "base/log.h"
#include "base/outside_text.h"
#include "base/private_dir.h"
#include "base/saturating.h"
#include "engine/kept_rows.h"

namespace calmora {

namespace {

constexpr int kRetentionDays = 180;
constexpr int64_t kRetentionSecs = int64_t{kRetentionDays} * 24 * 60 * 60;

// What a tick found of a sleep since the tick before.
struct SleepSeen {
    uint64_t slept = 0;
    bool away = false;  // long enough to be a break
    LogicalPhase phase_before = LogicalPhase::Active;
};

// Under the timer's lock.
SleepSeen apply_sleep(TimerState& state, uint64_t slept) {
    if (slept == 0) return {};
    SleepSeen seen{slept, slept >= state.idle_threshold, logical_phase(snapshot(state))};
    if (seen.away) sleep_away(state, slept);
    return seen;
}

void say_sleep(const SleepSeen& seen, uint64_t threshold) {
    if (!seen.away) {
        logf("sleep: asleep {}s — shorter than the idle threshold ({}s), counted as idle time", seen.slept,
             threshold);
    } else if (seen.phase_before == LogicalPhase::Break) {
        logf("sleep: asleep {}s — counted as a break; the break goes on", seen.slept);
    } else {
        logf("sleep: asleep {}s — counted as a break; the {} phase ended when the sleep began", seen.slept,
             logical_phase_name(seen.phase_before));
    }
}

// A break begins when the sleep did, or at the last input: the break's
// counter already holds the seconds since then.
std::optional<int64_t> phase_began(const SleepSeen& sleep, const Snapshot& snap, int64_t now) {
    const auto ago = [now](uint64_t secs) {
        return sat_sub(now, static_cast<int64_t>(std::min<uint64_t>(secs, INT64_MAX)));
    };
    if (sleep.away) return ago(sleep.slept);
    if (logical_phase(snap) == LogicalPhase::Break) return ago(snap.break_elapsed);
    return std::nullopt;
}

}  // namespace

std::optional<PhaseLog> open_phase_log(const std::expected<std::filesystem::path, std::string>& log_path, int64_t now) {
    if (!log_path) {
        logf("no app data dir ({}); phase logging disabled", log_path.error());
        return std::nullopt;
    }
    create_private_dir(log_path->parent_path());  // a failure shows up when the database opens
    const auto path = log_path->string();
    auto db = PhaseLog::open(path);
    if (!db) {
        logf("DB open failed: {}", db.error());
        return std::nullopt;
    }
    logf("logging phases to {}", shown_path(*log_path));
    if (const auto pruned = db->prune_before(now - kRetentionSecs); pruned > 0) {
        logf("retention: pruned {} phase row(s) older than {} days", pruned, kRetentionDays);
    }
    write_kept_rows(*db, *log_path);
    return std::move(*db);
}

PhaseTicker::PhaseTicker(TickerWindows& windows, std::shared_ptr<SharedTimer> timer, std::shared_ptr<PhaseQueue> phases,
                         Clock clock, BootClockSource boot_clocks, std::shared_ptr<const BreakHold> hold)
    : windows_(windows),
      timer_(std::move(timer)),
      phases_(std::move(phases)),
      clock_(std::move(clock)),
      boot_clocks_(std::move(boot_clocks)),
      sleep_(boot_clocks_()),
      hold_(std::move(hold)) {}

void PhaseTicker::tick(uint64_t idle_reading, std::optional<uint64_t> locked_for) {
    const BootClocks clocks = boot_clocks_();
    const uint64_t slept = sleep_.slept(clocks);
    const uint64_t reading = locked_idle_.reading(credit_.reading(idle_reading, slept), locked_for);
    bool went_active_to_break;
    SleepSeen sleep;
    Snapshot snap;
    bool dismissed, hold_breaks, heads_up, pause_ended = false;
    EyeBreakSettings eye_breaks;
    std::optional<int64_t> snooze_until;
    std::vector<BreakWindowEvent> window_events;
    {
        std::lock_guard lock(timer_->mutex);
        auto& state = timer_->state;
        sleep = apply_sleep(state, slept);
        went_active_to_break = step(state, reading);
        if (state.pause) {
            state.pause = pause_at(*state.pause, {clock_(), clocks.boottime_ns});
            pause_ended = !state.pause;
        }
        snap = snapshot(state);
        dismissed = state.dismissed;
        snooze_until = state.snooze_until;
        window_events = std::exchange(timer_->window_events, {});
        hold_breaks = timer_->hold_breaks;
        heads_up = timer_->heads_up;
        eye_breaks = timer_->eye_breaks;
    }
    if (pause_ended) emit_log("pause: the pause has ended — reminders are back");
    const auto phase = logical_phase(snap);
    if (sleep.slept > 0) say_sleep(sleep, snap.idle_threshold);
    if (const auto rows = log_phase_change(phase, phase_began(sleep, snap, clock_()))) wait_until_stored(*rows);
    const char* why = waits(hold_breaks, snap.paused_until.has_value());
    const bool shown = keep_reminder_shown(window_events);
    decide_break_window(went_active_to_break, snap, dismissed, snooze_until, why);
    decide_eye_break(snap, eye_breaks, why, window_events);
    log_window_events(std::move(window_events), phase, shown);
    decide_heads_up(snap, heads_up, why);
    windows_.emit_tick(snap.to_json(), phase);
    show_status(snap);
}

void PhaseTicker::show_status(const Snapshot& snap) {
    auto status = tray_status(snap, clock_());
    const std::pair settings(snap.active_secs, snap.idle_threshold);
    if (status == status_ && settings == settings_shown_) return;
    status_ = status;
    settings_shown_ = settings;
    windows_.show_status(status);
}

// An eye break is a notification and nothing more: no window opens for it.
// It is kept beside the break window's events, as is one taken by looking away.
void PhaseTicker::decide_eye_break(const Snapshot& snap, const EyeBreakSettings& settings, const char* why,
                                   std::vector<BreakWindowEvent>& events) {
    const auto turn = eye_clock_.tick(settings, {logical_phase(snap), snap.idle_secs, snap.remaining, why != nullptr});
    if (turn == EyeBreakTurn::None) return;
    if (turn == EyeBreakTurn::TakenByIdle) {
        emit_log("eye break: taken by looking away");
        events.push_back({clock_(), "eye_break_idle", std::nullopt});
        return;
    }
    const uint64_t secs = settings.clamped().secs;
    logf("eye break: {} s — notification sent", secs);
    windows_.eye_break(secs);
    events.push_back({clock_(), "eye_break", std::nullopt});
}

// Once a session, as it enters its last minute; a session too short to
// have a last minute of its own gets none.
void PhaseTicker::decide_heads_up(const Snapshot& snap, bool wanted, const char* why) {
    constexpr uint64_t kHeadsUpSecs = 60;
    const bool focus = snap.phase == Phase::Active && !snap.halted;
    if (!focus || snap.remaining > kHeadsUpSecs) {
        heads_up_armed_ = focus;
        return;
    }
    if (!std::exchange(heads_up_armed_, false) || !wanted) return;
    if (why) {
        logf("heads-up: not sent — {}", why);
        return;
    }
    emit_log("heads-up: a break is due in a minute");
    windows_.heads_up();
}

// A break that follows a reminder in the same overtime is a break taken.
void PhaseTicker::log_window_events(std::vector<BreakWindowEvent> events, LogicalPhase phase, bool shown) {
    const bool reminded = reminded_ || shown;
    if (reminded && last_phase_ == LogicalPhase::Overtime && phase == LogicalPhase::Break) {
        events.push_back({clock_(), "break", std::nullopt});
    }
    reminded_ = phase == LogicalPhase::Overtime && reminded;
    last_phase_ = phase;
    if (events.empty()) return;
    {
        std::lock_guard lock(phases_->mutex);
        if (phases_->closed) return;
        phases_->events.insert(phases_->events.end(), events.begin(), events.end());
    }
    phases_->changed.notify_all();
}

// The finished phase is queued, never written here: a database held by
// another process must not hold up the timer.
std::optional<uint64_t> PhaseTicker::log_phase_change(LogicalPhase phase, std::optional<int64_t> began) {
    uint64_t rows = 0;
    {
        std::lock_guard lock(phases_->mutex);
        auto& current = phases_->current;
        if (phases_->closed || phase == current.phase) return std::nullopt;
        // A break that seems to begin before the phase did (away since
        // before it, or a clock set back) ends the phase where it began.
        const int64_t t = began ? std::max(*began, current.started) : clock_();
        phases_->unwritten.push_back(PhaseRow{current.phase, current.started, t, current.row_id});
        logf("logged phase '{}' ({}s)", logical_phase_name(current.phase), t - current.started);
        current = PhaseInProgress{phase, t, std::nullopt};
        rows = phases_->written + phases_->unwritten.size();
    }
    phases_->changed.notify_all();
    return rows;
}

// Today's totals count the phase in progress and the stored rows, so the
// tick that shows a new phase waits for the finished phase's row; briefly,
// as a busy database must not hold up the timer: that row then reaches the
// totals later.
void PhaseTicker::wait_until_stored(uint64_t rows) {
    constexpr auto kPatience = std::chrono::milliseconds(300);
    std::unique_lock lock(phases_->mutex);
    phases_->changed.wait_for(lock, kPatience, [&] {
        return !phases_->writer_running || phases_->closed || phases_->written >= rows;
    });
}

const char* PhaseTicker::waits(bool hold_breaks, bool paused) const {
    if (paused) return "reminders are paused";
    const auto source = hold_breaks && hold_ ? hold_->holding() : std::nullopt;
    return source ? hold_source_name(*source) : nullptr;
}

bool PhaseTicker::held(const char* why, const char* what) {
    if (why && !said_held_) logf("{} — the break window waits: {}", what, why);
    said_held_ = why != nullptr;
    return said_held_;
}

// Only the first showing after the ask counts: the window shown again
// (moved to another process, say) is the same reminder, and the break's own
// window reminds of nothing.
bool PhaseTicker::keep_reminder_shown(std::vector<BreakWindowEvent>& events) {
    std::vector<BreakWindowEvent> kept;
    bool shown = false;
    for (auto& event : events) {
        if (event.event == "shown") {
            if (reminder_ != Reminder::Asked) continue;
            reminder_ = Reminder::Shown;
            shown = true;
        }
        kept.push_back(std::move(event));
    }
    events = std::move(kept);
    return shown;
}

// Held or paused, the window is not opened: the overtime reminder comes on
// the first tick after that ends, a break's window not at all (the person is
// away). A reminder whose window cannot open yet is asked for again at each
// tick, and said once.
void PhaseTicker::decide_break_window(bool went_active_to_break, const Snapshot& snap, bool dismissed,
                                      std::optional<int64_t> snooze_until, const char* why) {
    const int64_t now = clock_();
    const bool overtime = logical_phase(snap) == LogicalPhase::Overtime;
    const bool snoozed = snooze_until && now < *snooze_until;
    if (!overtime || dismissed || snoozed) reminder_ = Reminder::None;
    if (went_active_to_break && snap.on_break) {
        if (held(why, "break started")) return;
        emit_log("break started — opening break window");
        windows_.show_alert();
        return;
    }
    if (!overtime || dismissed || snoozed) return;
    if (snooze_until) {
        std::lock_guard lock(timer_->mutex);
        // A snooze set by a command since this tick's step stays.
        if (timer_->state.snooze_until == snooze_until) timer_->state.snooze_until.reset();
    }
    if (windows_.window_exists("alert")) return;
    if (held(why, "overtime")) {
        reminder_ = Reminder::None;
        return;
    }
    if (std::exchange(reminder_, Reminder::Asked) != Reminder::Asked) emit_log("overtime — opening break window");
    windows_.show_alert();
}

}  // namespace calmora
