#include "core/core_app.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/data_folder.h"
#include "base/gobject_ptr.h"
#include "base/log.h"
#include "base/main_thread.h"
#include "base/outside_text.h"
#include "base/private_dir.h"
#include "bridge/app_commands.h"
#include "bridge/bridge.h"
#include "bridge/kept_pause.h"
#include "bridge/settings_store.h"
#include "bridge/timer_settings.h"
#include "control/app_bus.h"
#include "core/environment.h"
#include "core/eye_break_notice.h"
#include "core/heads_up.h"
#include "core/icon_theme_dir.h"
#include "core/instance_lock.h"
#include "core/window_executable.h"
#include "core/window_link.h"
#include "db/stats.h"
#include "engine/app_status.h"
#include "engine/engine_commands.h"
#include "engine/phase_flush.h"
#include "engine/sleep_guard.h"
#include "engine/ticker_thread.h"
#include "idle/display_watch.h"
#include "idle/do_not_disturb_watch.h"
#include "idle/full_screen_watch.h"
#include "idle/inhibit_watch.h"
#include "idle/lock_watch.h"
#include "idle/toplevel_full_screen_watch.h"
#include "tray/tray_icon.h"

namespace calmora {

namespace {

class App;

// The ticker's way to the windows, the tray icon and the heads-up. Its
// work goes to the main thread, where it does nothing once the program has
// closed it at exit.
class LinkTickerWindows : public TickerWindows, public std::enable_shared_from_this<LinkTickerWindows> {
public:
    struct Desk {
        WindowLink& link;
        std::function<void()> heads_up;
        std::function<void(uint64_t)> eye_break;
        std::function<void(const TrayStatus&)> show_status;
    };
    explicit LinkTickerWindows(Desk desk) : link_(desk.link), desk_(std::make_unique<Desk>(std::move(desk))) {}
    void close() { desk_.reset(); }  // main thread

    void show_alert() override {
        post([](Desk& desk) { desk.link.show("alert", "break window"); });
    }
    void show_unsupported() override {
        post([](Desk& desk) { desk.link.show("unsupported", "unsupported system"); });
    }
    bool window_exists(std::string_view label) override { return link_.exists(label); }
    // With no window process no page listens: a page loaded again asks for the state itself.
    void emit_tick(const std::string& snapshot_json, LogicalPhase phase) override {
        if (!link_.running()) return;
        post([snapshot_json, phase](Desk& desk) { desk.link.emit("tick", snapshot_json, logical_phase_name(phase)); });
    }
    void heads_up() override {
        post([](Desk& desk) { desk.heads_up(); });
    }
    void eye_break(uint64_t secs) override {
        post([secs](Desk& desk) { desk.eye_break(secs); });
    }
    void show_status(const TrayStatus& status) override {
        post([status](Desk& desk) { desk.show_status(status); });
    }

private:
    void post(std::function<void(Desk&)> work) {
        run_on_main([self = shared_from_this(), work = std::move(work)] {
            if (self->desk_) work(*self->desk_);
        });
    }

    WindowLink& link_;  // the ticker's own reads; the link outlives the ticker
    std::unique_ptr<Desk> desk_;  // main thread
};

class App {
public:
    App(std::vector<std::string> args, std::string website, std::chrono::seconds release_after)
        : args_(std::move(args)), website_(std::move(website)), release_after_(release_after) {}
    int run();

private:
    void create_application();
    void connect_signals();
    bool claim_data_folder();
    void open_windows();
    void setup();
    void final_exit();
    void display_lost();
    void open_stats_db();
    void watch_exit_signals();
    void watch_break_holds();
    void start_tray();
    void start_app_bus();
    AppStatus app_status_now();
    void show_status(const TrayStatus& status);
    void refresh_tray();
    void toggle_main();

    std::vector<std::string> args_;
    std::string website_;
    std::chrono::seconds release_after_;
    // Worked out once, at start-up.
    std::expected<std::filesystem::path, std::string> data_dir_ = std::unexpected("not worked out yet");
    std::expected<std::filesystem::path, std::string> phase_log_ = std::unexpected("not worked out yet");
    GObjectPtr<GApplication> app_;
    bool activated_ = false;
    UniqueFd instance_lock_;

    // Managed state, reachable by every page call.
    std::shared_ptr<SharedTimer> timer_ = std::make_shared<SharedTimer>();
    std::shared_ptr<PhaseQueue> phases_;
    StatsConnection stats_;

    std::unique_ptr<SettingsStores> stores_;
    std::unique_ptr<WindowLink> windows_;
    std::unique_ptr<CallContext> calls_;
    std::shared_ptr<LinkTickerWindows> ticker_windows_;
    std::unique_ptr<TickerThread> ticker_;
    std::unique_ptr<LockWatch> lock_watch_;
    std::unique_ptr<InhibitWatch> inhibit_watch_;
    std::shared_ptr<BreakHold> hold_ = std::make_shared<BreakHold>();
    std::shared_ptr<ScreenHeld> held_ = std::make_shared<ScreenHeld>();
    std::unique_ptr<FullScreenWatch> full_screen_watch_;
    std::unique_ptr<ToplevelFullScreenWatch> toplevel_full_screen_watch_;
    std::unique_ptr<DoNotDisturbWatch> do_not_disturb_watch_;
    std::unique_ptr<SleepGuard> sleep_guard_;
    std::unique_ptr<DisplayWatch> display_watch_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<AppBus> app_bus_;
    std::unique_ptr<HeadsUp> heads_up_;
    std::unique_ptr<EyeBreakNotice> eye_break_;
};

// Registration runs "startup" in the first copy, so the handlers come first.
// Without a session bus the program still runs; the data folder's lock then
// keeps it to one copy.
void App::create_application() {
    app_.reset(g_application_new(std::string(kAppId).c_str(), G_APPLICATION_DEFAULT_FLAGS));
    connect_signals();
    g_autoptr(GError) error = nullptr;
    if (g_application_register(app_.get(), nullptr, &error)) return;
    logf("single instance: not available ({}) — running on its own", escape_outside_text(error->message));
    app_.reset(g_application_new(std::string(kAppId).c_str(), G_APPLICATION_NON_UNIQUE));
    connect_signals();
}

void App::connect_signals() {
    g_signal_connect(app_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* app = static_cast<App*>(self);
                         if (!app->claim_data_folder()) return;
                         app->open_windows();
                         app->setup();
                     }),
                     this);
    g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* app = static_cast<App*>(self);
                         // The first activation is this launch; later ones are launches of a second copy.
                         if (!std::exchange(app->activated_, true) || !app->windows_) return;
                         app->windows_->show("main", "single-instance relaunch");
                     }),
                     this);
    g_signal_connect(app_.get(), "shutdown",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<App*>(self)->final_exit(); }), this);
}

int App::run() {
    g_set_prgname(std::string(kAppId).c_str());
    // What notification servers show as the sender.
    g_set_application_name(std::string(kProductName).c_str());
    open_debug_log(args_);
    for (const auto& line : environment_lines(has_autostarted_flag(args_), process_env)) emit_log(line);
    data_dir_ = claim_data_dir(app_data_dir());
    phase_log_ = phase_log_path(data_dir_);

    create_application();
    // Our own flags were read above; GIO sees only the program name.
    char* argv0[] = {const_cast<char*>(args_.front().c_str()), nullptr};
    return g_application_run(app_.get(), 1, argv0);
}

// The session bus keeps to one copy per session; the lock keeps to one per
// data folder when there is no bus, or when copies see different buses.
// A copy that finds the folder taken builds nothing, so its run ends at once.
bool App::claim_data_folder() {
    if (!data_dir_) return true;  // nothing to keep, nothing to guard
    auto lock = lock_data_folder(*data_dir_);
    if (lock) {
        instance_lock_ = std::move(*lock);
        return true;
    }
    if (lock.error().held_by_another) {
        emit_log("single instance: Calmora is already running for this data folder — exiting");
        return false;
    }
    logf("single instance: could not lock {} — running without the lock", lock.error().text);
    return true;
}

// The main page runs once at every start, shown or not: it starts the
// session's countdown and asks for updates.
void App::open_windows() {
    stores_ = std::make_unique<SettingsStores>(data_dir_);
    WindowLink::Options options{{window_executable().string()}, website_, release_after_};
    // A reminder counts once its window is on screen, not when it is asked for.
    options.on_shown = [this](std::string_view label) {
        if (label == "alert") break_window_shown(*timer_, now_unix());
    };
    windows_ = std::make_unique<WindowLink>(
        std::move(options),
        [this](std::string_view label, std::string_view uri, std::string_view message, Respond respond) {
            route_bridge_call(label, uri, message, *calls_, std::move(respond));
        },
        [this] { g_application_quit(app_.get()); });
    calls_ = std::make_unique<CallContext>(CallContext{*timer_, stats_, *windows_, *stores_, website_, {}});
    // Started in the background, the main window is never shown: not even
    // for a moment at login. Its page starts all the same.
    if (starts_in_background(*stores_)) {
        emit_log("start-in-background: on — hiding window on this (fresh) launch");
        windows_->load("main");
    } else {
        windows_->show("main", "launch");
    }
    g_application_hold(app_.get());  // hidden or not, the program lives on
    watch_exit_signals();
    display_watch_ = DisplayWatch::start([this] { display_lost(); });
}

void App::setup() {
    phases_ = std::make_shared<PhaseQueue>();
    phases_->current = {LogicalPhase::Active, now_unix(), std::nullopt};
    calls_->phases = phases_;
    open_stats_db();
    calls_->timer_settings = start_timer_from_settings(*timer_, *stores_);
    restore_kept_pause(*timer_, *stores_, read_pause_clocks());
    heads_up_ = std::make_unique<HeadsUp>(app_.get(), [this] { windows_->show("main", "heads-up clicked"); });
    eye_break_ = std::make_unique<EyeBreakNotice>(app_.get());
    start_tray();
    start_app_bus();
    ticker_windows_ = std::make_shared<LinkTickerWindows>(LinkTickerWindows::Desk{
        *windows_, [this] { heads_up_->send(); }, [this](uint64_t secs) { eye_break_->send(secs); },
        [this](const TrayStatus& status) { show_status(status); }});
    auto screen_lock = std::make_shared<ScreenLock>();
    lock_watch_ = std::make_unique<LockWatch>(screen_lock);
    inhibit_watch_ = std::make_unique<InhibitWatch>(held_);
    sleep_guard_ = std::make_unique<SleepGuard>([this] { flush_before_sleep(*phases_, phase_log_, now_unix()); },
                                                [this] { take_back_after_sleep(*phases_, phase_log_); });
    watch_break_holds();
    ticker_ = std::make_unique<TickerThread>(ticker_windows_, timer_, phases_, phase_log_, std::move(screen_lock),
                                             hold_, held_);
}

void App::open_stats_db() {
    if (!phase_log_) {
        logf("no app data dir for stats DB ({})", phase_log_.error());
        return;
    }
    create_private_dir(phase_log_->parent_path());  // a failure shows up when the database opens
    auto db = PhaseLog::open(phase_log_->string());
    if (!db) {
        logf("stats DB open failed: {}", db.error());
        // Where the log cannot be written its totals can still be read.
        db = PhaseLog::open_read_only(phase_log_->string());
        if (!db) return;
        emit_log("stats DB opened read-only — today's totals show, new phases are not stored");
    }
    std::lock_guard lock(stats_.mutex);
    stats_.db = std::move(*db);
}

// Logout (SIGTERM) and terminals (SIGINT, SIGHUP) end the program like quit_app.
void App::watch_exit_signals() {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(signal, +[](gpointer app) -> gboolean {
            g_application_quit(G_APPLICATION(app));
            return G_SOURCE_CONTINUE;
        }, app_.get());
    }
}

// The final exit event. The flush comes first and waits for nothing the
// ticker does: a desktop kills a program a few seconds after asking it to
// end. Then the windows go, the ticker stops (its idle reading and the
// phase writer's database wait are both short) and every settings store is
// saved once more.
void App::final_exit() {
    app_bus_.reset();
    tray_.reset();
    sleep_guard_.reset();
    lock_watch_.reset();
    inhibit_watch_.reset();
    full_screen_watch_.reset();
    toplevel_full_screen_watch_.reset();
    do_not_disturb_watch_.reset();
    display_watch_.reset();
    if (ticker_windows_) ticker_windows_->close();
    if (phases_) flush_final_phase(*phases_, phase_log_, now_unix());
    if (windows_) windows_->close();
    if (ticker_) ticker_->stop();
    if (stores_) stores_->save_all();
}

// What tells this desktop's full screen and Do Not Disturb, said once.
void App::watch_break_holds() {
    full_screen_watch_ = FullScreenWatch::start(hold_, getpid());
    if (!full_screen_watch_) toplevel_full_screen_watch_ = ToplevelFullScreenWatch::start(hold_);
    do_not_disturb_watch_ = std::make_unique<DoNotDisturbWatch>(hold_);
    const char* full_screen = full_screen_watch_             ? "X11"
                              : toplevel_full_screen_watch_ ? "the wlroots window list"
                                                            : "not known here";
    logf("hold: the break window waits during full screen ({}) and Do Not Disturb (GNOME's setting: {}; the "
         "notification server's: where it tells)",
         full_screen, do_not_disturb_watch_->follows_gnome() ? "yes" : "not here");
}

// Without a session bus no panel could show the icon.
void App::start_tray() {
    GDBusConnection* bus = g_application_get_dbus_connection(app_.get());
    if (!bus) return;
    tray_ = std::make_unique<TrayIcon>(
        bus, icon_theme_dir().string(),
        TrayMenu::Actions{
            .open = [this] { windows_->show("main", "tray menu"); },
            .settings = [this] { windows_->show_then_emit("main", "tray menu: settings", "open_settings"); },
            .resume =
                [this] {
                    resume_and_keep(*timer_, *stores_);
                    refresh_tray();
                },
            .quit = [this] { g_application_quit(app_.get()); },
            .pause =
                [this](std::string_view length) {
                    const auto now = read_pause_clocks();
                    pause_and_keep(*timer_, *stores_, pause_end(*pause_length_named(length), now.wall), now);
                    refresh_tray();
                },
        },
        [this] { toggle_main(); });
    refresh_tray();
}

// Scripts read the same operations the tray and the pages use.
void App::start_app_bus() {
    GDBusConnection* bus = g_application_get_dbus_connection(app_.get());
    if (!bus) return;
    app_bus_ = std::make_unique<AppBus>(
        bus, AppBus::Operations{
                 .status = [this] { return app_status_now(); },
                 .pause = [this](std::string_view length) -> std::expected<void, std::string> {
                     const auto now = read_pause_clocks();
                     const auto until = pause_end_typed(length, now.wall);
                     if (!until) return std::unexpected(until.error());
                     pause_and_keep(*timer_, *stores_, *until, now);
                     refresh_tray();
                     return {};
                 },
                 .resume =
                     [this] {
                         resume_and_keep(*timer_, *stores_);
                         refresh_tray();
                     },
                 .show_window = [this] { windows_->show("main", "bus: ShowWindow"); },
                 .open_history = [this] { windows_->show_then_emit("main", "bus: OpenHistory", "open_history"); },
                 .take_break = [this] { return take_break_now(*timer_); },
             });
}

AppStatus App::app_status_now() {
    const int64_t now = now_unix();
    auto today = todays_totals_now(*calls_, local_midnight(now), now);
    return app_status(get_state(*timer_), today.value_or(Stats{}));
}

void App::show_status(const TrayStatus& status) {
    if (tray_) tray_->show(status);
    heads_up_->follow(status);
    if (app_bus_) app_bus_->changed();
}

// At once after the menu's own changes, rather than at the next tick.
void App::refresh_tray() { show_status(tray_status(get_state(*timer_), now_unix())); }

// The icon's click: the main window opens, or hides when it is shown.
void App::toggle_main() {
    if (windows_->shown("main"))
        windows_->act_on_window("main", WindowAction::Hide);
    else
        windows_->show("main", "tray icon");
}

// Nothing can be shown any more: the exit work runs now, as for quit_app,
// and the program ends at once, saying why.
void App::display_lost() {
    emit_log("display: the connection to the display is lost — writing the phase in progress and ending");
    final_exit();
    _exit(1);
}

}  // namespace

int run(std::vector<std::string> args, std::string website, std::chrono::seconds release_after) {
    if (args.empty()) args.emplace_back("calmora");
    App app(std::move(args), std::move(website), release_after);
    return app.run();
}

}  // namespace calmora
