/*
 * Builds the extended interface once, on first use, and hands out the same static object on every
 * call.
 */
#include "idle/idle_notifier_v2.h"

#include <wayland-client-protocol.h>

#include <array>

#include "ext-idle-notify-v1-client-protocol.h"

namespace calmora {

const wl_interface& idle_notifier_v2_interface() {
    // Not const: wl_message takes its types through a pointer to non-const.
    static std::array<const wl_interface*, 3> input_types = {&ext_idle_notification_v1_interface, nullptr,
                                                                  &wl_seat_interface};
    // A request's place is its opcode, so the added one must stay at index 2. Its signature reads:
    // since version 2, a new object, a number, an object, in step with input_types.
    static const std::array<wl_message, 3> methods = {
        ext_idle_notifier_v1_interface.methods[0],  // destroy
        ext_idle_notifier_v1_interface.methods[1],  // get_idle_notification
        wl_message{"get_input_idle_notification", "2nuo", input_types.data()},
    };
    static const wl_interface interface = [] {
        wl_interface extended = ext_idle_notifier_v1_interface;
        extended.version = 2;
        extended.method_count = static_cast<int>(methods.size());
        extended.methods = methods.data();
        return extended;
    }();
    return interface;
}

}  // namespace calmora
