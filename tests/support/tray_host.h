#pragma once
// A panel that shows tray icons, as far as an item can tell: a
// StatusNotifierWatcher (python3-dbusmock with our template) on a private
// session bus, and gdbus to read the registered item and drive its menu the
// way a panel does.

#include <map>
#include <optional>
#include <string>

#include "support/dbus_mock.h"

namespace calmora::test {

class TrayHost {
public:
    explicit TrayHost(std::string bus_address);

    // The bus name of the item registered last; nothing until one registers.
    std::optional<std::string> item() const;
    // A property of the item's org.kde.StatusNotifierItem, in gdbus's text.
    std::string property(const std::string& name) const;
    // The item's menu, from GetLayout: each label with its id and whether it shows.
    struct MenuItem {
        int id;
        bool visible;
    };
    std::map<std::string, MenuItem> menu() const;
    // A click on the menu item of that label, as the panel sends it.
    void click(const std::string& label) const;
    // A click on the icon itself.
    void activate() const;

private:
    std::string call(const std::string& path, const std::string& method, const std::vector<std::string>& args) const;

    std::string address_;
    DbusMock watcher_;
};

}  // namespace calmora::test
