/*
 * Talks to the tray item by running gdbus and picking values out of its printed text with regular
 * expressions. item() asks the watcher for the bus name, call() sends a method to that name, and
 * property(), menu(), click() and activate() build on call(). The name is looked up afresh for
 * each call, so an item that registers later is the one addressed from then on.
 */
#include "support/tray_host.h"

#include <regex>
#include <stdexcept>

namespace calmora::test {

TrayHost::TrayHost(std::string bus_address)
    : address_(bus_address), watcher_(std::move(bus_address), CALMORA_WATCHER_TEMPLATE, "org.kde.StatusNotifierWatcher") {}

std::optional<std::string> TrayHost::item() const {
    const auto items = watcher_.call(
        "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
        {"org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"});
    std::smatch found;
    // Anchored on the closing bracket, so from (<['a', 'b']>,) it captures b, the last name; an
    // empty list doesn't match.
    static const std::regex last(R"('([^']+)'\]>)");
    if (!std::regex_search(items, found, last)) return std::nullopt;
    return found[1].str();
}

std::string TrayHost::call(const std::string& path, const std::string& method,
                           const std::vector<std::string>& args) const {
    const auto name = item();
    if (!name) throw std::runtime_error("no item has registered");
    // The closing "--" ends gdbus's options, so that an argument such as the "-1" from menu()
    // isn't taken for one.
    std::vector<std::string> argv = {"gdbus", "call", "--address", address_, "--dest", *name, "--object-path",
                                     path,    "--method", method,   "--"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = output_of(argv);
    if (!out) throw std::runtime_error("gdbus call " + method + " failed");
    return *out;
}

std::string TrayHost::property(const std::string& name) const {
    return call("/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get", {"org.kde.StatusNotifierItem", name});
}

std::map<std::string, TrayHost::MenuItem> TrayHost::menu() const {
    const auto layout = call("/MenuBar", "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
    // Each item: (id, {properties}, [children]); the properties of one item never hold a brace.
    static const std::regex item(R"(\((\d+), \{([^}]*)\})");
    static const std::regex label(R"('label': <'([^']*)'>)");
    std::map<std::string, MenuItem> items;
    for (std::sregex_iterator it(layout.begin(), layout.end(), item), end; it != end; ++it) {
        const std::string properties = (*it)[2];
        std::smatch named;
        if (!std::regex_search(properties, named, label)) continue;
        // A later item with the same label replaces the earlier one. In dbusmenu an item is
        // visible unless it says otherwise, so a missing property counts as visible.
        items[named[1]] = {std::stoi((*it)[1]), properties.find("'visible': <false>") == std::string::npos};
    }
    return items;
}

void TrayHost::click(const std::string& label) const {
    const auto items = menu();
    const auto found = items.find(label);
    if (found == items.end()) throw std::runtime_error("no menu item " + label);
    call("/MenuBar", "com.canonical.dbusmenu.Event", {std::to_string(found->second.id), "clicked", "<0>", "0"});
}

void TrayHost::activate() const { call("/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"0", "0"}); }

}  // namespace calmora::test
