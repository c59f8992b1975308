#pragma once
// The tray icon with its menu: what the core shows of itself in a panel.
// Main thread.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "engine/tray_status.h"
#include "tray/status_notifier_item.h"
#include "tray/tray_menu.h"

namespace calmora {

class TrayIcon {
public:
    // `activate`: a click on the icon.
    TrayIcon(GDBusConnection* bus, std::string icon_theme_path, TrayMenu::Actions menu, std::function<void()> activate);

    // The icon and tooltip follow the timer; the menu offers Resume while paused.
    void show(const TrayStatus& status);

private:
    TrayMenu menu_;
    StatusNotifierItem item_;
};

}  // namespace calmora
