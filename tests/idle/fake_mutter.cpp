/*
 * Answers one D-Bus method from a thread with its own main context, so a test can block in a call
 * without stalling the reply. The constructor connects, registers the object, takes the name and
 * only then starts the loop. Calls arrive in handle_method_call on that thread, which keeps them
 * unanswered, answers at once or sets a timer in the same context. The settings a test changes and
 * the list of callers are shared between the two threads under mutex_. The destructor stops the
 * loop and joins the thread before anything the handler uses goes away.
 */
#include "idle/fake_mutter.h"

#include <stdexcept>
#include <utility>

namespace calmora::test {

namespace {

constexpr const char* kName = "org.gnome.Mutter.IdleMonitor";
constexpr const char* kPath = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr const char* kIntrospection = R"(
<node>
  <interface name="org.gnome.Mutter.IdleMonitor">
    <method name="GetIdletime"><arg name="idletime" type="t" direction="out"/></method>
  </interface>
</node>)";
// Without this flag the bus would queue the request behind a present owner instead of turning it
// down.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;

[[noreturn]] void fail(const char* what, GError* error) {
    // Copies the message before the error that owns it is freed.
    std::string text = std::string(what) + ": " + (error ? error->message : "?");
    g_clear_error(&error);
    throw std::runtime_error(text);
}

void request_name(GDBusConnection* connection) {
    GError* error = nullptr;
    // A synchronous call needs no running loop, so this works before the thread has started.
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kName, kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        &error);
    if (!reply) fail("RequestName", error);
    guint32 result = 0;
    g_variant_get(reply, "(u)", &result);
    // A name that is taken is no D-Bus error: the call succeeds and only this number tells.
    if (result != kPrimaryOwner) throw std::runtime_error("the Mutter name is taken");
}

}  // namespace

FakeMutter::FakeMutter(const std::string& bus_address) {
    GError* error = nullptr;
    // As a message bus connection it says Hello and gets a unique name, without which the bus
    // accepts no other call.
    const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                         G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
    connection_.reset(g_dbus_connection_new_for_address_sync(bus_address.c_str(), flags, nullptr, nullptr, &error));
    if (!connection_) fail("connect", error);
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {handle_method_call, nullptr, nullptr, {}};
    // Calls are served in the context that is the thread default while registering.
    g_main_context_push_thread_default(context_.get());
    // The object is registered with a plain pointer to this, so the handler must not run once the
    // members start to go.
    const guint registration = g_dbus_connection_register_object(connection_.get(), kPath, node->interfaces[0],
                                                                 &vtable, this, nullptr, &error);
    // Popped before the result is checked, so a failure also leaves the calling thread's default
    // context as it was.
    g_main_context_pop_thread_default(context_.get());
    if (registration == 0) fail("register", error);
    // Asked for after registering, so whoever sees the name finds the object behind it. Calls that
    // come before the loop runs wait in the context.
    request_name(connection_.get());
    loop_.reset(g_main_loop_new(context_.get(), FALSE));
    // Last, because throwing from the constructor with the thread already running would end the
    // process.
    thread_ = std::thread([this] { g_main_loop_run(loop_.get()); });
}

// Closing the connection drops the registration and the name.
FakeMutter::~FakeMutter() {
    // Quit from inside the loop: a quit before the loop runs would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit, [](gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); return G_SOURCE_REMOVE; },
        loop_.get(), nullptr);
    g_source_attach(quit, context_.get());
    g_source_unref(quit);
    thread_.join();
    // No lock is needed here: the thread that filled the list has been joined.
    for (auto* invocation : unanswered_) g_object_unref(invocation);
}

void FakeMutter::reply_millis(uint64_t millis) {
    std::lock_guard lock(mutex_);
    millis_ = millis;
}

void FakeMutter::reply_wrong_type() {
    std::lock_guard lock(mutex_);
    wrong_type_ = true;
}

void FakeMutter::stop_answering() {
    std::lock_guard lock(mutex_);
    silent_ = true;
}

void FakeMutter::answer_after(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<std::string> FakeMutter::callers() const {
    std::lock_guard lock(mutex_);
    return callers_;
}

GVariant* FakeMutter::reply_body(const gchar* sender) {
    // Runs when the answer is made, not when the call came, so a delayed call gets the time and
    // type set by then.
    std::lock_guard lock(mutex_);
    callers_.emplace_back(sender);
    if (wrong_type_) return g_variant_new("(u)", static_cast<guint32>(millis_));
    return g_variant_new("(t)", static_cast<guint64>(millis_));
}

// Answers with a hand-made reply, which may break the declared signature
// (GDBus refuses to send such a reply through the invocation). Takes the
// invocation's reference.
void FakeMutter::answer(GDBusMethodInvocation* invocation) {
    g_autoptr(GDBusMessage) reply = g_dbus_message_new_method_reply(g_dbus_method_invocation_get_message(invocation));
    // The body comes as a floating reference, which the message takes over.
    g_dbus_message_set_body(reply, reply_body(g_dbus_method_invocation_get_sender(invocation)));
    g_dbus_connection_send_message(g_dbus_method_invocation_get_connection(invocation), reply,
                                   G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
    // Returning a value through the invocation would have used up this reference; a message sent
    // by hand does not.
    g_object_unref(invocation);
}

void FakeMutter::handle_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                                    GDBusMethodInvocation* invocation, gpointer self) {
    auto* mutter = static_cast<FakeMutter*>(self);
    std::chrono::milliseconds delay;
    {
        // The lock ends with this block because answer() takes the same mutex again in reply_body
        // and would deadlock.
        std::lock_guard lock(mutter->mutex_);
        if (mutter->silent_) {
            // Keeping the reference leaves the caller with neither a reply nor an error.
            mutter->unanswered_.push_back(invocation);
            return;
        }
        delay = mutter->delay_;
    }
    if (delay.count() == 0) {
        mutter->answer(invocation);
        return;
    }
    struct Later {
        FakeMutter* mutter;
        GDBusMethodInvocation* invocation;
    };
    // Each call gets a timer of its own, so several can wait at once and the loop stays free to
    // take more.
    GSource* later = g_timeout_source_new(static_cast<guint>(delay.count()));
    g_source_set_callback(
        later,
        [](gpointer data) {
            auto* call = static_cast<Later*>(data);
            // Leaves null behind, since answer() uses up the reference and the cleanup below must
            // not drop it again.
            call->mutter->answer(std::exchange(call->invocation, nullptr));
            return G_SOURCE_REMOVE;
        },
        new Later{mutter, invocation},
        [](gpointer data) {
            // A call still waiting when the fake ends goes unanswered.
            auto* call = static_cast<Later*>(data);
            if (call->invocation) g_object_unref(call->invocation);
            delete call;
        });
    // Attached to the fake's own context, so the late answer is sent from the loop thread too.
    g_source_attach(later, mutter->context_.get());
    g_source_unref(later);
}

}  // namespace calmora::test
