#pragma once
// The D-Bus interface com.calmora.App1 at /com/calmora/app on the core's
// own connection: the timer's figures as properties, and the same
// operations the tray and the pages have. Main thread.

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/gobject_ptr.h"
#include "engine/app_status.h"

namespace calmora {

inline constexpr const char* kAppBusPath = "/com/calmora/app";
inline constexpr const char* kAppBusInterface = "com.calmora.App1";

class AppBus {
public:
    struct Operations {
        std::function<AppStatus()> status;
        // The error is the text a caller reads.
        std::function<std::expected<void, std::string>(std::string_view length)> pause;
        std::function<void()> resume;
        std::function<void()> show_window;
        std::function<void()> open_history;
        std::function<std::expected<void, std::string>()> take_break;
    };

    AppBus(GDBusConnection* bus, Operations operations);
    ~AppBus();
    AppBus(const AppBus&) = delete;
    AppBus& operator=(const AppBus&) = delete;

    // The timer's shown status changed: the properties that differ are
    // sent, the countdown's at most once a minute.
    void changed();

private:
    static void on_method(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                          GVariant* args, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* on_property(GDBusConnection*, const char* sender, const char*, const char*, const char* name,
                                 GError**, gpointer self);
    void heard_from(const char* sender);
    const AppStatus& status_this_turn();
    void call(std::string_view method, GVariant* args, GDBusMethodInvocation* invocation);

    GObjectPtr<GDBusConnection> bus_;
    Operations operations_;
    unsigned object_ = 0;
    // Clients that have read or called, each watched until it leaves: with
    // none, no change is sent.
    std::map<std::string, unsigned, std::less<>> readers_;
    std::optional<AppStatus> sent_;
    std::chrono::steady_clock::time_point countdown_sent_;
    // A GetAll asks for each property in turn: the status is read once for
    // them all and forgotten when the main loop turns.
    std::optional<AppStatus> this_turn_;
    unsigned forget_turn_ = 0;
};

}  // namespace calmora
