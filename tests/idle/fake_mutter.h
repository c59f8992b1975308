#pragma once
// A stand-in for GNOME's org.gnome.Mutter.IdleMonitor on a private bus: owns
// the name, serves GetIdletime at /org/gnome/Mutter/IdleMonitor/Core from its
// own thread, and records who called.

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "idle/idle_handles.h"

namespace calmora::test {

class FakeMutter {
public:
    explicit FakeMutter(const std::string& bus_address);
    FakeMutter(const FakeMutter&) = delete;
    FakeMutter& operator=(const FakeMutter&) = delete;
    ~FakeMutter();

    // The idle time the next calls answer, in milliseconds (initially 0).
    void reply_millis(uint64_t millis);
    // From now on answer with a uint32 instead of a uint64.
    void reply_wrong_type();
    // From now on take calls and never answer them, as a hung service does.
    void stop_answering();
    // From now on answer each call this long after it came, as a busy service does.
    void answer_after(std::chrono::milliseconds delay);

    // The unique bus name of every caller so far, one entry per call.
    std::vector<std::string> callers() const;

private:
    static void handle_method_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                   const gchar*, GVariant*, GDBusMethodInvocation* invocation, gpointer self);
    GVariant* reply_body(const gchar* sender);
    void answer(GDBusMethodInvocation* invocation);

    std::unique_ptr<GMainContext, decltype(&g_main_context_unref)> context_{g_main_context_new(),
                                                                            g_main_context_unref};
    BusConnection connection_;
    std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_{nullptr, g_main_loop_unref};
    std::thread thread_;

    mutable std::mutex mutex_;
    uint64_t millis_ = 0;
    bool wrong_type_ = false;
    bool silent_ = false;
    std::chrono::milliseconds delay_{0};
    std::vector<std::string> callers_;
    std::vector<GDBusMethodInvocation*> unanswered_;
};

}  // namespace calmora::test
