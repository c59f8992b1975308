#pragma once
// The tray icon, as a StatusNotifierItem on the session bus: the panels of
// KDE Plasma, Xfce, Cinnamon, MATE, LXQt, Budgie and GNOME with the
// AppIndicator extension show it. It registers with each
// StatusNotifierWatcher that appears (a panel that restarts gets it again);
// with none, nothing shows and nothing fails. The core's main thread.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "base/gobject_ptr.h"
#include "engine/tray_status.h"

namespace calmora {

class StatusNotifierItem {
public:
    // `icon_theme_path`: a folder holding the hicolor theme with the icons,
    // for a panel that does not find them in the desktop's own themes.
    // `menu_path`: the object path of its com.canonical.dbusmenu menu.
    StatusNotifierItem(GDBusConnection* bus, std::string icon_theme_path, std::string menu_path,
                       std::function<void()> activate);
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // Tells the panel of each change, with the signals it listens for.
    void show(const TrayStatus& status);

private:
    static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                          GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                                 gpointer self);
    void register_with_watcher();
    void signal(const char* name);

    GObjectPtr<GDBusConnection> bus_;
    std::string name_;  // the item's own bus name
    std::string icon_theme_path_;
    std::string menu_path_;
    std::function<void()> activate_;
    TrayStatus status_;
    unsigned object_ = 0, owner_ = 0, watcher_ = 0;
    bool said_no_panel_ = false;
    bool registered_ = false;  // a panel has the icon
    GObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
};

}  // namespace calmora
