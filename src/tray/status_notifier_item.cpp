/*
 * Exports the tray item as an object on the bus, owns a bus name for it and watches for the
 * panel's watcher; whenever that appears, the item's name is sent to it and the answer sets
 * registered_. show keeps the latest status, from which on_property answers reads, and while
 * registered_ is true it sends bare change signals, after which the panel reads the new values
 * itself. The callbacks hold a raw pointer to the item, so the destructor cancels and unregisters
 * what the constructor set up.
 */
#include "tray/status_notifier_item.h"

#include <unistd.h>

#include <memory>

#include "base/app_info.h"
#include "base/log.h"
#include "base/outside_text.h"

namespace calmora {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The interface belongs to the static node, so a caller must not unref it.
GDBusInterfaceInfo* interface_info() {
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);  // kept for the run
    return node->interfaces[0];
}

// An empty array has no child to infer its type from, so the element type is spelled out.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// The process id keeps the names of several processes apart: process 4321 asks for
// org.kde.StatusNotifierItem-4321-1. The order matters: the object is exported before the name is
// requested, and the name before the watcher is looked for, so a panel that hears of the item can
// already read it.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, std::string icon_theme_path, std::string menu_path,
                                       std::function<void()> activate)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))),
      name_(log_format("org.kde.StatusNotifierItem-{}-1", getpid())),
      icon_theme_path_(std::move(icon_theme_path)),
      menu_path_(std::move(menu_path)),
      activate_(std::move(activate)) {
    // There is no setter, as the XML declares its properties read-only.
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    g_autoptr(GError) error = nullptr;
    object_ =
        g_dbus_connection_register_object(bus_.get(), kItemPath, interface_info(), &vtable, this, nullptr, &error);
    // Without the object there is nothing to announce: owner_ and watcher_ stay 0, registered_
    // stays false, and show does no more than store the status.
    if (!object_) {
        logf("tray: no icon ({})", escape_outside_text(error->message));
        return;
    }
    owner_ = g_bus_own_name_on_connection(bus_.get(), name_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr,
                                          nullptr, nullptr, nullptr);
    // A watcher appearing (at start, or a panel started again) gets the item.
    watcher_ = g_bus_watch_name_on_connection(
        bus_.get(), kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, gpointer self) {
            static_cast<StatusNotifierItem*>(self)->register_with_watcher();
        },
        +[](GDBusConnection*, const char*, gpointer data) {
            auto* self = static_cast<StatusNotifierItem*>(data);
            // GLib also calls this at the start if nobody owns the name yet, so a desktop without
            // a panel gets the message too. The exchange returns the old flag, which limits it to
            // one line until register_with_watcher clears the flag.
            self->registered_ = false;
            if (std::exchange(self->said_no_panel_, true)) return;
            emit_log("tray: no panel shows tray icons here (no StatusNotifierWatcher) — the icon waits for one");
        },
        this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
    // A registration still waiting for its reply then ends as cancelled, and its callback leaves
    // this object alone.
    g_cancellable_cancel(cancellable_.get());
    if (watcher_) g_bus_unwatch_name(watcher_);
    if (owner_) g_bus_unown_name(owner_);
    if (object_) g_dbus_connection_unregister_object(bus_.get(), object_);
}

void StatusNotifierItem::register_with_watcher() {
    said_no_panel_ = false;
    // If the watcher has gone again in the meantime, the call fails instead of making the bus
    // start one.
    g_dbus_connection_call(
        bus_.get(), kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable_.get(),
        +[](GObject* bus, GAsyncResult* result, gpointer self) {
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
            // This check has to come before any use of self: the callback still runs after the
            // destructor has cancelled the call, when the item is gone.
            if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
            // A refusal keeps the signals off until the watcher's next appearance.
            static_cast<StatusNotifierItem*>(self)->registered_ = reply != nullptr;
            if (reply) emit_log("tray: the icon is in the panel");
            else logf("tray: the panel refused the icon ({})", escape_outside_text(error->message));
        },
        this);
}

void StatusNotifierItem::show(const TrayStatus& status) {
    if (status == status_) return;
    // Both comparisons need the old status, so they come before the assignment; the signals follow
    // it, so that a panel reading back at once gets the new values.
    const bool new_icon = status.icon_name != status_.icon_name;
    const bool new_title = status.title != status_.title;
    status_ = status;
    if (new_icon) signal("NewIcon");
    if (new_title) signal("NewTitle");
    // The tooltip combines the icon name, the title and details(), so a change in the details
    // alone sends just this signal.
    signal("NewToolTip");
}

// Only a panel listens: without one the bus hears nothing.
void StatusNotifierItem::signal(const char* name) {
    if (!registered_) return;
    // The null destination broadcasts the signal. The null parameters suit signals without
    // arguments, so NewStatus, which carries one, cannot go through here.
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kItemPath, kItemInterface, name, nullptr, nullptr);
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                   GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StatusNotifierItem*>(data);
    // A click opens or hides the main window; the menu is the panel's to show.
    if (g_str_equal(method, "Activate") || g_str_equal(method, "SecondaryActivate")) self->activate_();
    // ContextMenu and Scroll get this empty reply too; a call left unanswered would keep its
    // caller waiting until the timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* StatusNotifierItem::on_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                          GError**, gpointer data) {
    const auto& self = *static_cast<StatusNotifierItem*>(data);
    const auto text = [](const std::string& s) { return g_variant_new_string(s.c_str()); };
    const std::string_view property = name;
    if (property == "Category") return g_variant_new_string("ApplicationStatus");
    if (property == "Id") return text(std::string(kAppId));
    if (property == "Title") return text(self.status_.title);
    if (property == "Status") return g_variant_new_string("Active");
    if (property == "WindowId") return g_variant_new_int32(0);
    if (property == "IconName") return text(self.status_.icon_name);
    if (property == "IconThemePath") return text(self.icon_theme_path_);
    // With true, a panel would prefer to open the menu on a plain click instead of calling
    // Activate.
    if (property == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (property == "Menu") return g_variant_new_object_path(self.menu_path_.c_str());
    if (property == "ToolTip") {
        // The @ passes the array as a finished GVariant, whose floating reference the tuple takes
        // over.
        return g_variant_new("(s@a(iiay)ss)", self.status_.icon_name.c_str(), no_pixmaps(),
                             self.status_.title.c_str(), self.status_.details().c_str());
    }
    // This covers the icon, overlay and attention pixmaps, and must precede the fallback, whose
    // string type would not match their declared array type.
    if (property.ends_with("Pixmap")) return no_pixmaps();
    return g_variant_new_string("");  // the overlay and attention icons: none
}

}  // namespace calmora
