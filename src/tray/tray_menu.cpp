/*
 * Builds the menu tree once and gives its root to a dbusmenu server that publishes it; afterwards
 * only the visibility of the pause and resume entries changes. An entry with an action carries its
 * own copy as object data, which run_action looks up and calls when the panel activates that
 * entry.
 */
#include "tray/tray_menu.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <string>

#include "engine/reminder_pause.h"

namespace calmora {

namespace {

constexpr const char* kActionKey = "calmora-action";

void run_action(DbusmenuMenuitem* item, guint, gpointer) {
    if (auto* action = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(item), kActionKey))) (*action)();
}

}  // namespace

TrayMenu::TrayMenu(Actions actions)
    : actions_(std::move(actions)), server_(dbusmenu_server_new(kPath)), root_(dbusmenu_menuitem_new()) {
    add(root_.get(), "Open Calmora", actions_.open);
    pause_ = add(root_.get(), "Pause reminders", nullptr);
    dbusmenu_menuitem_property_set(pause_, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                   DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
    // The labels pair with kPauseLengthNames by index, so the two must keep the same order and
    // length.
    const char* labels[] = {"For 30 minutes", "For 1 hour", "Until tomorrow"};
    for (size_t i = 0; i < kPauseLengthNames.size(); ++i) {
        // The action captures this, so the menu has to stay at its address; the deleted copy
        // operations see to that.
        add(pause_, labels[i], [this, length = kPauseLengthNames[i]] { actions_.pause(length); });
    }
    resume_ = add(root_.get(), "Resume reminders", actions_.resume);
    // The starting state equals set_paused(false), so the menu is right before the first status
    // arrives.
    dbusmenu_menuitem_property_set_bool(resume_, DBUSMENU_MENUITEM_PROP_VISIBLE, false);
    DbusmenuMenuitem* separator = add(root_.get(), nullptr, nullptr);
    dbusmenu_menuitem_property_set(separator, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    add(root_.get(), "Settings", actions_.settings);
    add(root_.get(), "Quit", actions_.quit);
    dbusmenu_server_set_root(server_.get(), root_.get());
}

DbusmenuMenuitem* TrayMenu::add(DbusmenuMenuitem* parent, const char* label, std::function<void()> action) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    if (label) dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, label);
    // The submenu and the separator pass nullptr, which makes an empty function; calling one would
    // throw, so nothing is stored or connected for them.
    if (action) {
        g_object_set_data_full(G_OBJECT(item), kActionKey, new std::function<void()>(std::move(action)),
                               +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(run_action), nullptr);
    }
    dbusmenu_menuitem_child_append(parent, item);
    g_object_unref(item);  // the parent holds it
    return item;
}

void TrayMenu::set_paused(bool paused) {
    dbusmenu_menuitem_property_set_bool(pause_, DBUSMENU_MENUITEM_PROP_VISIBLE, !paused);
    dbusmenu_menuitem_property_set_bool(resume_, DBUSMENU_MENUITEM_PROP_VISIBLE, paused);
}

}  // namespace calmora
