#pragma once
// The one-second heartbeat: reads the idle time, advances the timer, writes
// each finished phase to the log, decides when the break window is due and
// sends every snapshot to the pages.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/phase_log.h"
#include "engine/locked_idle.h"
#include "engine/phase_queue.h"
#include "engine/sleep_credit.h"
#include "engine/sleep_watch.h"
#include "engine/timer_state.h"
#include "engine/tray_status.h"
#include "idle/break_hold.h"

namespace calmora {

// What the ticker asks of the windows and their pages; called on the ticker thread.
class TickerWindows {
public:
    virtual ~TickerWindows() = default;
    virtual void show_alert() = 0;
    virtual void show_unsupported() = 0;
    virtual bool window_exists(std::string_view label) = 0;
    // `phase` is the snapshot's logical phase, for pages that only need its changes.
    virtual void emit_tick(const std::string& snapshot_json, LogicalPhase phase) = 0;
    // The desktop notification a minute before a session runs out.
    virtual void heads_up() = 0;
    // The notification of an eye break, withdrawn after `secs`.
    virtual void eye_break(uint64_t secs) = 0;
    // What the tray icon shows; called when it changes, or when a setting
    // that scripts read (the session's length, the idle threshold) does.
    virtual void show_status(const TrayStatus& status) = 0;
};

using Clock = std::function<int64_t()>;

// Opens the ticker's phase log, creating the data folder if needed, and
// applies retention. `log_path` carries the data folder's error when there is none.
std::optional<PhaseLog> open_phase_log(const std::expected<std::filesystem::path, std::string>& log_path, int64_t now);

// One tick after the idle reading: the time asleep since the last tick and
// the lock screen added to it, timer rules, phase row (queued for the phase
// writer), break window, "tick".
class PhaseTicker {
public:
    // `hold`: what the desktop says of full screen and Do Not Disturb;
    // nothing holds the break window without it.
    PhaseTicker(TickerWindows& windows, std::shared_ptr<SharedTimer> timer, std::shared_ptr<PhaseQueue> phases,
                Clock clock, BootClockSource boot_clocks, std::shared_ptr<const BreakHold> hold = nullptr);
    // `locked_for`: seconds since the screen was locked, nothing while unlocked.
    void tick(uint64_t idle_reading, std::optional<uint64_t> locked_for = std::nullopt);

private:
    // The count of stored rows that includes the one just finished, if any.
    // A phase ended by a break ends when the break `began`: a sleep's start
    // or the last input.
    std::optional<uint64_t> log_phase_change(LogicalPhase phase, std::optional<int64_t> began);
    void wait_until_stored(uint64_t rows);
    // Asks for the break window when it is due. `waits`: why the break
    // window waits now, if it does.
    void decide_break_window(bool went_away, const Snapshot& snap, bool dismissed, std::optional<int64_t> snooze_until,
                             const char* waits);
    // Keeps of the window's showings only the one that answers a reminder
    // asked for; true when there was one.
    bool keep_reminder_shown(std::vector<BreakWindowEvent>& events);
    // Whether the break window waits now; said once a spell.
    bool held(const char* waits, const char* what);
    // Why reminders wait now: the pause, or what the desktop holds; null when nothing does.
    const char* waits(bool hold_breaks, bool paused) const;
    void decide_heads_up(const Snapshot& snap, bool wanted, const char* waits);
    void decide_eye_break(const Snapshot& snap, const EyeBreakSettings& settings, const char* waits,
                          std::vector<BreakWindowEvent>& events);
    void show_status(const Snapshot& snap);
    // Queues what happened to the break window for the phase writer.
    void log_window_events(std::vector<BreakWindowEvent> events, LogicalPhase phase, bool shown);

    TickerWindows& windows_;
    std::shared_ptr<SharedTimer> timer_;
    std::shared_ptr<PhaseQueue> phases_;
    Clock clock_;
    BootClockSource boot_clocks_;
    SleepWatch sleep_;
    SleepCredit credit_;
    LockedIdle locked_idle_;
    LogicalPhase last_phase_ = LogicalPhase::Active;
    bool reminded_ = false;  // the break window reminded in this overtime
    // The overtime reminder in progress: asked of the windows and not shown
    // yet (the window may be unable to open), or shown.
    enum class Reminder { None, Asked, Shown } reminder_ = Reminder::None;
    std::shared_ptr<const BreakHold> hold_;
    bool said_held_ = false;  // the log has said the break window waits
    bool heads_up_armed_ = false;  // this session has not reached its last minute yet
    EyeBreakClock eye_clock_;
    std::optional<TrayStatus> status_;
    std::pair<uint64_t, uint64_t> settings_shown_;  // the session's length and the idle threshold
};

}  // namespace calmora
