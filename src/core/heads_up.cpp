#include "core/heads_up.h"

#include <memory>
#include <string>
#include <utility>

#include "core/icon_theme_dir.h"

namespace calmora {

namespace {

constexpr const char* kId = "heads-up";

}  // namespace

HeadsUp::HeadsUp(GApplication* app, std::function<void()> open_main) : app_(app) {
    g_autoptr(GSimpleAction) show_main = g_simple_action_new("show-main", nullptr);
    g_signal_connect_data(
        show_main, "activate",
        G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer open) { (*static_cast<std::function<void()>*>(open))(); }),
        new std::function<void()>(std::move(open_main)),
        +[](gpointer open, GClosure*) { delete static_cast<std::function<void()>*>(open); }, GConnectFlags{});
    g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(show_main));
}

// Without a session bus there is nobody to tell. No sound is asked for.
void HeadsUp::send() {
    if (!g_application_get_dbus_connection(app_)) return;
    g_autoptr(GNotification) notification = g_notification_new("A break is due in a minute");
    g_notification_set_icon(notification, app_icon().get());
    g_notification_set_default_action(notification, "app.show-main");
    // Some servers (xfce4-notifyd, dunst) close the banner on a click
    // without invoking its default action: a button of its own opens Calmora.
    g_notification_add_button(notification, "Open", "app.show-main");
    g_application_send_notification(app_, kId, notification);
    out_ = true;
}

void HeadsUp::follow(const TrayStatus& status) {
    if (!out_ || status.icon_name == "calmora-focus-symbolic") return;
    g_application_withdraw_notification(app_, kId);
    out_ = false;
}

}  // namespace calmora
