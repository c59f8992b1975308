/*
 * Shows one desktop notification and arms a main-loop timer that takes it back after the given
 * seconds.
 */
#include "core/eye_break_notice.h"

#include "base/log.h"
#include "core/icon_theme_dir.h"

namespace calmora {

namespace {

// Sending again under the same id replaces the notice still showing.
constexpr const char* kEyeBreakId = "eye-break";

}  // namespace

EyeBreakNotice::~EyeBreakNotice() {
    // The timer holds a bare pointer to this object, so it must not outlive it.
    if (withdraw_source_) g_source_remove(withdraw_source_);
}

// Without a session bus there is nobody to tell.
void EyeBreakNotice::send(uint64_t secs) {
    if (!g_application_get_dbus_connection(app_)) return;
    const auto title = log_format("Look at something far away for {} seconds", secs);
    g_autoptr(GNotification) notification = g_notification_new(title.c_str());
    g_notification_set_icon(notification, app_icon().get());
    g_application_send_notification(app_, kEyeBreakId, notification);
    // A second send restarts the countdown, or the first timer would withdraw the new notice
    // early.
    if (withdraw_source_) g_source_remove(withdraw_source_);
    withdraw_source_ = g_timeout_add_seconds(
        static_cast<unsigned>(secs),
        +[](gpointer self) {
            static_cast<EyeBreakNotice*>(self)->withdraw();
            return G_SOURCE_REMOVE;
        },
        this);
}

void EyeBreakNotice::withdraw() {
    // The source goes when its callback returns, so its id is forgotten first and never removed
    // twice.
    withdraw_source_ = 0;
    g_application_withdraw_notification(app_, kEyeBreakId);
}

}  // namespace calmora
