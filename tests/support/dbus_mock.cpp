#include "support/dbus_mock.h"

#include <fcntl.h>

#include <stdexcept>

#include "base/unique_fd.h"

namespace calmora::test {

namespace {

// Debian's own interpreter, where python3-dbusmock is installed, whatever
// else PATH may offer.
constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

DbusMock::DbusMock(std::string bus_address, const std::string& template_name, std::string name)
    : address_(std::move(bus_address)), name_(std::move(name)) {
    // The template picks its bus; both addresses point at this one. Its
    // log of every call goes nowhere.
    UniqueFd quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
    process_.emplace(std::vector<std::string>{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + address_,
                                              "DBUS_SESSION_BUS_ADDRESS=" + address_, kPython, "-m", "dbusmock",
                                              "--template", template_name},
                     ChildIo{.stdout_fd = quiet.get()});
    const bool up = eventually(
        [&] {
            return output_of({"gdbus", "call", "--address", address_, "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.NameHasOwner", name_}) == "(true,)\n";
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
    if (!up) throw std::runtime_error("dbusmock template " + template_name + " did not come up");
}

std::string DbusMock::call(const std::string& path, const std::string& method,
                           const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"gdbus",         "call", "--address", address_, "--dest", name_,
                                     "--object-path", path,   "--method",  method};
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = output_of(argv);
    if (!out) throw std::runtime_error("gdbus call " + method + " failed");
    return *out;
}

void DbusMock::emit(const std::string& path, const std::string& iface, const std::string& signal,
                    const std::string& signature, const std::string& args) {
    call(path, "org.freedesktop.DBus.Mock.EmitSignal", {iface, signal, signature, args});
}

}  // namespace calmora::test
