#pragma once
// The program's windows by label. Windows are created, changed and
// destroyed on the UI thread only; whether one exists may be asked from any
// thread.

#include <gtk/gtk.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace calmora {

class WindowRegistry {
public:
    WindowRegistry() = default;
    ~WindowRegistry();
    WindowRegistry(const WindowRegistry&) = delete;
    WindowRegistry& operator=(const WindowRegistry&) = delete;

    // Keeps `window` under `label` until it is destroyed. UI thread.
    void add(const std::string& label, GtkWindow* window);
    // UI thread.
    GtkWindow* find(std::string_view label) const;
    // Any thread.
    bool exists(std::string_view label) const;
    // Every window there is now. UI thread.
    std::vector<GtkWindow*> all() const;

private:
    struct Entry;
    static void on_destroy(GtkWidget* window, gpointer entry);

    mutable std::mutex mutex_;
    std::map<std::string, GtkWindow*, std::less<>> windows_;
};

}  // namespace calmora
