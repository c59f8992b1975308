/*
 * Maps labels to live GTK windows without holding a reference to them: add stores the pointer and
 * connects to the window's destroy signal, whose handler takes the entry out again. The mutex
 * guards the map alone, so a pointer handed out by find or all stays usable only until the UI
 * thread destroys that window.
 */
#include "shell/window_registry.h"

namespace calmora {

struct WindowRegistry::Entry {
    WindowRegistry* registry;
    std::string label;
};

WindowRegistry::~WindowRegistry() {
    for (auto& [label, window] : windows_) {
        // A window still listed here would otherwise call on_destroy later with a dangling
        // registry pointer.
        g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(on_destroy), nullptr);
    }
}

void WindowRegistry::on_destroy(GtkWidget* window, gpointer data) {
    const auto* entry = static_cast<Entry*>(data);
    std::lock_guard lock(entry->registry->mutex_);
    const auto it = entry->registry->windows_.find(entry->label);
    // The label may belong to a newer window by now: with A and then B added as "main", destroying
    // A must leave B's entry.
    if (it != entry->registry->windows_.end() && it->second == GTK_WINDOW(window)) {
        entry->registry->windows_.erase(it);
    }
}

void WindowRegistry::add(const std::string& label, GtkWindow* window) {
    {
        std::lock_guard lock(mutex_);
        windows_[label] = window;
    }
    g_signal_connect_data(window, "destroy", G_CALLBACK(on_destroy), new Entry{this, label},
                          [](gpointer data, GClosure*) { delete static_cast<Entry*>(data); }, GConnectFlags{});
}

GtkWindow* WindowRegistry::find(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

bool WindowRegistry::exists(std::string_view label) const { return find(label) != nullptr; }

std::vector<GtkWindow*> WindowRegistry::all() const {
    std::lock_guard lock(mutex_);
    std::vector<GtkWindow*> windows;
    for (const auto& [label, window] : windows_) windows.push_back(window);
    return windows;
}

}  // namespace calmora
