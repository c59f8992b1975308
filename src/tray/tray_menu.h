#pragma once
// The tray icon's menu, served over com.canonical.dbusmenu on the session
// bus: Open Calmora, Pause reminders (30 minutes, 1 hour, until tomorrow) or
// Resume reminders, Settings, Quit. The core's main thread.

#include <functional>
#include <string_view>

#include "base/gobject_ptr.h"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace calmora {

class TrayMenu {
public:
    struct Actions {
        std::function<void()> open, settings, resume, quit;
        // With the length's name: "halfHour", "hour" or "tomorrow".
        std::function<void(std::string_view length)> pause;
    };

    // The object path the menu is served at.
    static constexpr const char* kPath = "/MenuBar";

    explicit TrayMenu(Actions actions);
    TrayMenu(const TrayMenu&) = delete;
    TrayMenu& operator=(const TrayMenu&) = delete;

    // Offers Resume instead of Pause while reminders are paused.
    void set_paused(bool paused);

private:
    DbusmenuMenuitem* add(DbusmenuMenuitem* parent, const char* label, std::function<void()> action);

    Actions actions_;
    GObjectPtr<DbusmenuServer> server_;
    GObjectPtr<DbusmenuMenuitem> root_;
    DbusmenuMenuitem* pause_ = nullptr;  // owned by the root
    DbusmenuMenuitem* resume_ = nullptr;
};

}  // namespace calmora
