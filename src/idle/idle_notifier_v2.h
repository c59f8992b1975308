#pragma once
// ext_idle_notifier_v1 at version 2. Debian 12's protocol file describes
// version 1 only; version 2 adds one request, get_input_idle_notification,
// whose notification ignores idle inhibitors and so tells input alone. Its
// interface is the generated one with that request added.

#include <wayland-util.h>

#include <cstdint>

namespace calmora {

inline constexpr uint32_t kGetInputIdleNotification = 2;  // the request's opcode

// For binding the notifier (client) or offering it (a test's compositor).
const wl_interface& idle_notifier_v2_interface();

}  // namespace calmora
