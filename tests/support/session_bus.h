#pragma once
// A private D-Bus session bus (dbus-daemon --session) for one test.

#include <optional>
#include <string>

#include "support/child_process.h"

namespace calmora::test {

class SessionBus {
public:
    SessionBus();

    const std::string& address() const { return address_; }

private:
    std::optional<ChildProcess> process_;
    std::string address_;
};

}  // namespace calmora::test
