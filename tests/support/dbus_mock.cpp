/*
 * Runs python3-dbusmock as a child process on a given bus and talks to it by starting gdbus for
 * each call. The public constructor and bare() differ only in the arguments they hand to the
 * private constructor, which starts the process and returns once name_appears() sees the name
 * owned. After that, call() and emit() can reach the mock at once.
 */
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

DbusMock::DbusMock(std::string bus_address, const std::string& template_name, std::string name,
                   const std::string& parameters)
    : DbusMock(std::move(bus_address), std::move(name),
               parameters.empty() ? std::vector<std::string>{"--template", template_name}
                                  : std::vector<std::string>{"--template", template_name, "--parameters", parameters}) {
}

DbusMock DbusMock::bare(std::string bus_address, std::string name, const std::string& path, const std::string& iface) {
    // `name` is copied into the arguments before the next line moves it away.
    std::vector<std::string> args = {name, path, iface};
    return DbusMock(std::move(bus_address), std::move(name), args);
}

DbusMock::DbusMock(std::string bus_address, std::string name, const std::vector<std::string>& mock_args)
    : address_(std::move(bus_address)), name_(std::move(name)) {
    // The template picks its bus; both addresses point at this one. Its
    // log of every call goes nowhere.
    UniqueFd quiet(open("/dev/null", O_WRONLY | O_CLOEXEC));
    std::vector<std::string> argv = {
        "env",     "DBUS_SYSTEM_BUS_ADDRESS=" + address_, "DBUS_SESSION_BUS_ADDRESS=" + address_, kPython, "-m",
        "dbusmock"};
    argv.insert(argv.end(), mock_args.begin(), mock_args.end());
    // The child keeps its own copy of the descriptor, so `quiet` may close at the end of the
    // constructor. Standard error stays the test's, where Python's errors show.
    process_.emplace(argv, ChildIo{.stdout_fd = quiet.get()});
    // When this throws, process_ is already built, so its destructor ends the child.
    if (!name_appears(address_, name_)) throw std::runtime_error("dbusmock for " + name_ + " did not come up");
}

std::string DbusMock::call(const std::string& path, const std::string& method,
                           const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"gdbus", "call",          "--address", address_,   "--dest",
                                     name_,   "--object-path", path,        "--method", method};
    // Each argument is its own argv entry and passes through no shell, so only gdbus's GVariant
    // syntax needs quoting.
    argv.insert(argv.end(), args.begin(), args.end());
    auto out = output_of(argv);
    if (!out) throw std::runtime_error("gdbus call " + method + " failed");
    return *out;
}

void DbusMock::emit(const std::string& path, const std::string& iface, const std::string& signal,
                    const std::string& signature, const std::string& args) {
    // dbusmock offers this interface on its mock objects; the signal leaves from the object at
    // `path`.
    call(path, "org.freedesktop.DBus.Mock.EmitSignal", {iface, signal, signature, args});
}

bool name_appears(const std::string& bus_address, const std::string& name) {
    return eventually(
        [&] {
            // gdbus prints the reply as a tuple, so the text must match to the line feed. A gdbus
            // that fails gives nothing, which differs too, so a bus that is not up yet is asked
            // again. Each look starts a process, hence the longer interval.
            return output_of({"gdbus", "call", "--address", bus_address, "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                              name}) == "(true,)\n";
        },
        std::chrono::seconds(20), std::chrono::milliseconds(50));
}

}  // namespace calmora::test
