#include "lib/ticker.h"

#include <system_error>

#include "base/log.h"
#include "base/private_dir.h"

namespace calmora {

namespace {

constexpr int64_t kRetentionSecs = 15552000;  // 180 days
constexpr int kRetentionDays = 180;

}  // namespace

std::optional<Db> open_phase_log(const std::expected<std::filesystem::path, std::string>& data_dir, int64_t now) {
    if (!data_dir) {
        logf("no app data dir ({}); phase logging disabled", data_dir.error());
        return std::nullopt;
    }
    create_private_dir(*data_dir);  // a failure shows up when the database opens
    const auto path = (*data_dir / "calmora.db").string();
    auto db = Db::open(path);
    if (!db) {
        logf("DB open failed: {}", db.error());
        return std::nullopt;
    }
    logf("logging phases to {}", path);
    if (const auto pruned = db->prune_before(now - kRetentionSecs); pruned > 0) {
        logf("retention: pruned {} phase row(s) older than {} days", pruned, kRetentionDays);
    }
    return std::move(*db);
}

PhaseTicker::PhaseTicker(TickerShell& shell, std::shared_ptr<SharedTimer> timer, std::shared_ptr<SharedCursor> cursor,
                         Clock clock)
    : shell_(shell), timer_(std::move(timer)), cursor_(std::move(cursor)), clock_(std::move(clock)) {}

void PhaseTicker::tick(uint64_t idle_reading) {
    bool went_active_to_break;
    Snapshot snap;
    bool dismissed;
    std::optional<int64_t> snooze_until;
    {
        std::lock_guard lock(timer_->mutex);
        went_active_to_break = step(timer_->state, idle_reading);
        snap = snapshot(timer_->state);
        dismissed = timer_->state.dismissed;
        snooze_until = timer_->state.snooze_until;
    }
    const auto phase = logical_phase(snap);
    if (const auto rows = log_phase_change(phase)) wait_until_stored(*rows);
    decide_break_window(went_active_to_break, snap, dismissed, snooze_until);
    shell_.emit_tick(snap.to_json(), phase);
}

// The finished phase is queued, never written here: a database held by
// another process must not hold up the timer.
std::optional<uint64_t> PhaseTicker::log_phase_change(const std::string& phase) {
    uint64_t rows = 0;
    {
        std::lock_guard lock(cursor_->mutex);
        auto& cursor = cursor_->cursor;
        if (cursor_->closed || phase == cursor.phase) return std::nullopt;
        const int64_t t = clock_();
        cursor_->unwritten.push_back(PhaseRow{cursor.phase, cursor.started, t});
        logf("logged phase '{}' ({}s)", cursor.phase, t - cursor.started);
        cursor = LogCursor{phase, t};
        rows = cursor_->written + cursor_->unwritten.size();
    }
    cursor_->changed.notify_all();
    return rows;
}

// The pages fetch today's totals when they see a new phase, so the tick that
// shows it waits for the finished phase's row; briefly, as a busy database
// must not hold up the timer: that row then reaches the totals later.
void PhaseTicker::wait_until_stored(uint64_t rows) {
    constexpr auto kPatience = std::chrono::milliseconds(300);
    std::unique_lock lock(cursor_->mutex);
    cursor_->changed.wait_for(lock, kPatience, [&] {
        return !cursor_->writer_running || cursor_->closed || cursor_->written >= rows;
    });
}

void PhaseTicker::decide_break_window(bool went_active_to_break, const Snapshot& snap, bool dismissed,
                                      std::optional<int64_t> snooze_until) {
    const int64_t now = clock_();
    if (went_active_to_break && snap.on_break) {
        emit_log("break started — opening break window");
        shell_.show_alert();
        return;
    }
    const bool overtime = snap.phase == "break" && !snap.on_break;
    const bool snoozed = snooze_until && now < *snooze_until;
    if (!overtime || dismissed || snoozed) return;
    if (snooze_until) {
        std::lock_guard lock(timer_->mutex);
        // A snooze set by a command since this tick's step stays.
        if (timer_->state.snooze_until == snooze_until) timer_->state.snooze_until.reset();
    }
    if (!shell_.window_exists("alert")) {
        emit_log("overtime — opening break window");
        shell_.show_alert();
    }
}

}  // namespace calmora
