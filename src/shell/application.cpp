#include "shell/application.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/outside_text.h"
#include "base/data_folder.h"
#include "base/private_dir.h"
#include "bridge/bridge.h"
#include "bridge/settings_store.h"
#include "db/stats.h"
#include "engine/environment.h"
#include "engine/phase_flush.h"
#include "engine/instance_lock.h"
#include "engine/sleep_guard.h"
#include "engine/ticker_thread.h"
#include "idle/do_not_disturb_watch.h"
#include "idle/full_screen_watch.h"
#include "idle/lock_watch.h"
#include "shell/display_loss.h"
#include "shell/gl_drivers.h"
#include "shell/program_windows.h"
#include "base/gobject_ptr.h"
#include "shell/ui_thread.h"

namespace calmora {

namespace {

// End-to-end tests drive the pages through WebKitWebDriver; nothing else may.
bool automation_requested() { return process_env("CALMORA_AUTOMATION") == "1"; }

class App;

// The ticker's way into the shell. Its window work and events go to the UI
// thread, where they do nothing once the shell has closed the link at exit.
class UiTickerWindows : public TickerWindows, public std::enable_shared_from_this<UiTickerWindows> {
public:
    UiTickerWindows(App* app, ProgramWindows& windows)
        : app_(app), windows_(windows), pages_listening_(windows.listening()) {}
    void close() { app_ = nullptr; }  // UI thread

    void show_alert() override;
    void show_unsupported() override;
    bool window_exists(std::string_view label) override { return windows_.exists(label); }
    void emit_tick(const std::string& snapshot_json, const std::string& phase) override;

private:
    // Runs `work` on the UI thread unless the link has been closed by then.
    void post(std::function<void(App&)> work);

    App* app_;
    ProgramWindows& windows_;
    std::shared_ptr<const std::atomic<bool>> pages_listening_;
};

class App : public Desktop {
public:
    App(std::vector<std::string> args, std::string website, std::chrono::seconds release_after)
        : args_(std::move(args)), website_(std::move(website)), release_after_(release_after) {}
    int run();

    void set_widget_view(bool enabled) override { windows_->set_widget_view(enabled); }
    void set_always_on_top(bool enabled) override { windows_->set_always_on_top(enabled); }
    void quit_app() override { g_application_quit(G_APPLICATION(app_.get())); }
    bool act_on_window(std::string_view label, WindowAction action) override {
        return windows_->act_on_window(label, action);
    }
    bool start_resize_drag(std::string_view label, ResizeEdge edge) override {
        return windows_->start_resize_drag(label, edge);
    }
    std::expected<void, std::string> open_url(const std::string& url) override;
    void set_history_view(bool enabled) override { windows_->set_history_view(enabled); }
    std::optional<std::filesystem::path> choose_export_path(const std::string& suggested) override {
        return windows_->choose_export_path(suggested);
    }

    void show_alert() { windows_->show("alert", ""); }
    void show_unsupported() { windows_->show("unsupported", ""); }
    void emit_tick(const std::string& json, const std::string& phase) { windows_->emit("tick", json, phase); }

private:
    void create_application();
    void connect_signals();
    bool claim_data_folder();
    void build_main_window();
    void setup();
    void final_exit();
    void display_lost();
    void open_stats_db();
    void watch_exit_signals();
    void watch_break_holds();

    std::vector<std::string> args_;
    std::string website_;
    std::chrono::seconds release_after_;
    // Worked out once, at start-up.
    std::expected<std::filesystem::path, std::string> data_dir_ = std::unexpected("not worked out yet");
    std::expected<std::filesystem::path, std::string> phase_log_ = std::unexpected("not worked out yet");
    GObjectPtr<GtkApplication> app_;
    bool activated_ = false;
    UniqueFd instance_lock_;

    // Managed state, reachable by every page call.
    std::shared_ptr<SharedTimer> timer_ = std::make_shared<SharedTimer>();
    std::shared_ptr<PhaseQueue> phases_;
    StatsConnection stats_;

    std::unique_ptr<SettingsStores> stores_;
    std::unique_ptr<CallContext> calls_;
    std::unique_ptr<ProgramWindows> windows_;
    std::shared_ptr<UiTickerWindows> ticker_windows_;
    std::unique_ptr<TickerThread> ticker_;
    std::unique_ptr<LockWatch> lock_watch_;
    std::shared_ptr<BreakHold> hold_ = std::make_shared<BreakHold>();
    std::unique_ptr<FullScreenWatch> full_screen_watch_;
    std::unique_ptr<DoNotDisturbWatch> do_not_disturb_watch_;
    std::unique_ptr<SleepGuard> sleep_guard_;
};

void UiTickerWindows::post(std::function<void(App&)> work) {
    run_on_ui([self = shared_from_this(), work = std::move(work)] {
        if (self->app_) work(*self->app_);
    });
}

void UiTickerWindows::show_alert() {
    post([](App& app) { app.show_alert(); });
}

void UiTickerWindows::show_unsupported() {
    post([](App& app) { app.show_unsupported(); });
}

// With the views released no page listens: a page loaded again asks for the state itself.
void UiTickerWindows::emit_tick(const std::string& snapshot_json, const std::string& phase) {
    if (!pages_listening_->load()) return;
    post([snapshot_json, phase](App& app) { app.emit_tick(snapshot_json, phase); });
}

// Registration runs "startup" in the first copy, so the handlers come first.
// Without a session bus the program still runs; the data folder's lock then
// keeps it to one copy.
void App::create_application() {
    app_.reset(gtk_application_new(std::string(kAppId).c_str(), G_APPLICATION_DEFAULT_FLAGS));
    connect_signals();
    g_autoptr(GError) error = nullptr;
    if (g_application_register(G_APPLICATION(app_.get()), nullptr, &error)) return;
    logf("single instance: not available ({}) — running on its own", escape_outside_text(error->message));
    app_.reset(gtk_application_new(std::string(kAppId).c_str(), G_APPLICATION_NON_UNIQUE));
    connect_signals();
}

void App::connect_signals() {
    auto* gapp = G_APPLICATION(app_.get());
    g_signal_connect(gapp, "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* app = static_cast<App*>(self);
                         if (!app->claim_data_folder()) return;
                         app->build_main_window();
                         app->setup();
                     }),
                     this);
    g_signal_connect(gapp, "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                         auto* app = static_cast<App*>(self);
                         // The first activation is this launch; later ones are launches of a second copy.
                         if (!std::exchange(app->activated_, true) || !app->windows_) return;
                         app->windows_->show("main", "single-instance relaunch");
                     }),
                     this);
    g_signal_connect(gapp, "shutdown",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<App*>(self)->final_exit(); }), this);
}

int App::run() {
    // The desktop matches windows to the launcher "com.calmora.app.desktop"
    // by this name (and the class set once GTK is up: WM_CLASS on X11).
    g_set_prgname(std::string(kAppId).c_str());
    open_debug_log(args_);
    for (const auto& line : environment_lines(has_autostarted_flag(args_), process_env)) emit_log(line);
    data_dir_ = claim_data_dir(app_data_dir());
    phase_log_ = phase_log_path(data_dir_);

    create_application();
    // Our own flags were read above; the toolkit sees only the program name.
    char* argv0[] = {const_cast<char*>(args_.front().c_str()), nullptr};
    return g_application_run(G_APPLICATION(app_.get()), 1, argv0);
}

std::expected<void, std::string> App::open_url(const std::string& url) {
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::unexpected(error->message);
    return {};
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

void App::build_main_window() {
    // GTK set its own program class while starting; windows take it when created.
    gdk_set_program_class(std::string(kAppId).c_str());
    gtk_window_set_default_icon_name(std::string(kAppId).c_str());
    stores_ = std::make_unique<SettingsStores>(data_dir_);
    calls_ = std::make_unique<CallContext>(CallContext{*timer_, stats_, *this, *stores_, website_});
    windows_ = std::make_unique<ProgramWindows>(
        [this](std::string_view label, std::string_view uri, std::string_view message, Respond respond) {
            respond(route_bridge_call(label, uri, message, *calls_));
        },
        website_, automation_requested(), release_after_);
    // Started in the background, the main window is never shown: not even
    // for a moment at login. Its page starts all the same.
    const bool hidden = starts_in_background(*stores_);
    if (hidden) emit_log("start-in-background: on — the main window stays hidden on this launch");
    GtkWindow* main = windows_->open_main(hidden);
    gtk_window_set_application(main, app_.get());
    g_application_hold(G_APPLICATION(app_.get()));  // hidden or not, the program lives on
    watch_exit_signals();
    watch_display_loss(+[](void* app) { static_cast<App*>(app)->display_lost(); }, this);
}

void App::setup() {
    phases_ = std::make_shared<PhaseQueue>();
    phases_->current = {"active", now_unix(), std::nullopt};
    open_stats_db();
    ticker_windows_ = std::make_shared<UiTickerWindows>(this, *windows_);
    auto screen_lock = std::make_shared<ScreenLock>();
    lock_watch_ = std::make_unique<LockWatch>(screen_lock);
    sleep_guard_ = std::make_unique<SleepGuard>([this] { flush_before_sleep(*phases_, phase_log_, now_unix()); },
                                                [this] { take_back_after_sleep(*phases_, phase_log_); });
    watch_break_holds();
    ticker_ = std::make_unique<TickerThread>(ticker_windows_, timer_, phases_, phase_log_, std::move(screen_lock),
                                             hold_);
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
// end. Then the ticker stops (its idle reading and the phase writer's
// database wait are both short) and every settings store is saved once more.
void App::final_exit() {
    sleep_guard_.reset();
    lock_watch_.reset();
    full_screen_watch_.reset();
    do_not_disturb_watch_.reset();
    if (ticker_windows_) ticker_windows_->close();
    if (phases_) flush_final_phase(*phases_, phase_log_, now_unix());
    if (ticker_) ticker_->stop();
    if (stores_) stores_->save_all();
}

// What tells this desktop's full screen and Do Not Disturb, said once.
void App::watch_break_holds() {
    full_screen_watch_ = FullScreenWatch::start(hold_, getpid());
    do_not_disturb_watch_ = std::make_unique<DoNotDisturbWatch>(hold_);
    logf("hold: the break window waits during full screen ({}) and Do Not Disturb (GNOME's setting: {}; the "
         "notification server's: where it tells)",
         full_screen_watch_ ? "X11" : "not known here", do_not_disturb_watch_->follows_gnome() ? "yes" : "not here");
}

// Nothing can be shown any more, and GDK would end the process the moment
// it reads the dead connection: the exit work runs now, as for quit_app, and
// the program ends at once, saying why.
void App::display_lost() {
    emit_log("display: the connection to the display is lost — writing the phase in progress and ending");
    final_exit();
    _exit(1);
}

}  // namespace

int run(std::vector<std::string> args, std::string website, std::chrono::seconds release_after) {
    keep_gl_drivers_out();
    if (args.empty()) args.emplace_back("calmora");
    App app(std::move(args), std::move(website), release_after);
    return app.run();
}

}  // namespace calmora
