/*
 * Runs one callback before logind suspends the computer and another after it wakes. The
 * constructor only starts a connection to the system bus; once that is up, the guard subscribes to
 * PrepareForSleep and asks for a delay lock, which arrives later as a file descriptor. Going to
 * sleep runs the callback and then closes the descriptor; waking runs the other and asks for a new
 * lock. Pending calls and the subscription share ownership of the state, so a reply can arrive
 * after the guard is gone and finds the cancellable set.
 */
#include "engine/sleep_guard.h"

#include <gio/gunixfdlist.h>

#include <utility>

#include "base/log.h"
#include "base/outside_text.h"
#include "base/unique_fd.h"
#include "idle/bus_watch.h"
#include "idle/idle_handles.h"

namespace calmora {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";

}  // namespace

struct SleepGuard::State {
    std::function<void()> before_sleep;
    std::function<void()> after_wake;
    Cancellable cancel{g_cancellable_new()};
    BusConnection bus;
    guint subscription = 0;
    // Open for as long as the lock is held: closing it is what releases the lock.
    UniqueFd inhibitor;
    bool inhibited_before = false;
};

namespace {

using State = SleepGuard::State;

void on_inhibit(GObject* bus, GAsyncResult* result, gpointer data) {
    auto state = take<State>(data);
    g_autoptr(GError) error = nullptr;
    GUnixFDList* fds_raw = nullptr;
    g_autoptr(GVariant) reply =
        g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus), &fds_raw, result, &error);
    g_autoptr(GUnixFDList) fds = fds_raw;
    // A reply can already be under way when the guard ends; returning here closes the received
    // descriptors with `fds` instead of storing a lock nobody would release.
    if (g_cancellable_is_cancelled(state->cancel.get())) return;
    if (!reply) {
        logf("sleep: logind gave no delay lock ({})", escape_outside_text(error->message));
        return;
    }
    // The "h" in the reply is an index into the descriptor list, not a descriptor; the list hands
    // out a duplicate, which `fd` then owns.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    UniqueFd fd(fds ? g_unix_fd_list_get(fds, index, nullptr) : -1);
    if (!fd) {
        emit_log("sleep: logind's delay lock came without its descriptor");
        return;
    }
    if (!std::exchange(state->inhibited_before, true)) {
        emit_log("sleep: logind holds each sleep back until the phase in progress is written");
    }
    state->inhibitor = std::move(fd);
}

void take_inhibitor(const std::shared_ptr<State>& state) {
    g_dbus_connection_call_with_unix_fd_list(
        state->bus.get(), kLogind, kLogindPath, kLogindManager, "Inhibit",
        g_variant_new("(ssss)", "sleep", "Calmora", "Writing the phase in progress to the log", "delay"),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, state->cancel.get(), on_inhibit, hold(state));
}

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                          gpointer data) {
    if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
    gboolean going = FALSE;
    g_variant_get(params, "(b)", &going);
    // Borrowed, not taken: the signal comes many times, and the subscription frees its share when
    // it ends.
    const auto& state = *static_cast<std::shared_ptr<State>*>(data);
    if (!going) {
        emit_log("sleep: logind says the computer is awake again");
        state->after_wake();
        take_inhibitor(state);
        return;
    }
    emit_log("sleep: logind says the computer is going to sleep");
    // Must return before the lock is closed, or the computer could suspend halfway through it.
    state->before_sleep();
    state->inhibitor.reset();  // the sleep may go on
}

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
    auto state = take<State>(data);
    g_autoptr(GError) error = nullptr;
    BusConnection bus(g_dbus_connection_new_for_address_finish(result, &error));
    if (g_cancellable_is_cancelled(state->cancel.get())) return;  // the guard has ended: nothing to say or do
    if (!bus) {
        logf("sleep: no system bus ({}) — sleep is noticed from the clocks alone",
             escape_outside_text(error->message));
        return;
    }
    state->bus = std::move(bus);
    state->subscription = g_dbus_connection_signal_subscribe(
        state->bus.get(), kLogind, kLogindManager, "PrepareForSleep", kLogindPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_prepare_for_sleep, hold(state), drop<State>);
    // Asked for after subscribing, so that no lock is held without the signal that releases it.
    take_inhibitor(state);
}

}  // namespace

SleepGuard::SleepGuard(std::function<void()> before_sleep, std::function<void()> after_wake)
    : state_(std::make_shared<State>()) {
    state_->before_sleep = std::move(before_sleep);
    state_->after_wake = std::move(after_wake);
    connect_private_bus(G_BUS_TYPE_SYSTEM, state_->cancel.get(), on_connected, hold(state_));
}

SleepGuard::~SleepGuard() {
    // Cancelled first, so late replies do nothing; the unsubscribe needs the bus, so it precedes
    // the reset. A subscription of 0 means the bus never connected.
    g_cancellable_cancel(state_->cancel.get());
    if (state_->subscription) g_dbus_connection_signal_unsubscribe(state_->bus.get(), state_->subscription);
    state_->bus.reset();
    state_->inhibitor.reset();
}

}  // namespace calmora
