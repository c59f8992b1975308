#pragma once
// The notification a minute before a session runs out, through
// GApplication's notifications (the portal where there is one, the
// freedesktop notification service otherwise). Its click runs `open_main`.
// Main thread.

#include <gio/gio.h>

#include <functional>

#include "engine/tray_status.h"

namespace calmora {

class HeadsUp {
public:
    HeadsUp(GApplication* app, std::function<void()> open_main);
    void send();
    // A heads-up still on the screen goes once the session has ended.
    void follow(const TrayStatus& status);

private:
    GApplication* app_;
    bool out_ = false;  // sent, and maybe still on the screen
};

}  // namespace calmora
