#pragma once
// Shared pieces of the watchers that follow a desktop service's signals on
// a bus (the lock screen, logind's sleep): a private connection made without
// blocking, and the shared state that every pending call and subscription
// keeps alive until GIO lets go of it.

#include <gio/gio.h>

#include <memory>
#include <string>

namespace calmora {

// Starts connecting to the session or system bus; `done` finishes with
// g_dbus_connection_new_for_address_finish. Unlike GIO's shared connections,
// one that goes away later never ends the program.
void connect_private_bus(GBusType type, GCancellable* cancel, GAsyncReadyCallback done, gpointer data);

// A strong reference handed to GIO as user data, and taken back.
template <typename T>
gpointer hold(const std::shared_ptr<T>& state) {
    return new std::shared_ptr<T>(state);
}
template <typename T>
std::shared_ptr<T> take(gpointer data) {
    std::unique_ptr<std::shared_ptr<T>> held(static_cast<std::shared_ptr<T>*>(data));
    return std::move(*held);
}
template <typename T>
void drop(gpointer data) {
    delete static_cast<std::shared_ptr<T>*>(data);
}

}  // namespace calmora
