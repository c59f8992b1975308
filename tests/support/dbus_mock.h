#pragma once
// A desktop service that is not on this machine (logind, a screen saver),
// stood in by one of python3-dbusmock's templates on a private bus, and
// driven with gdbus as any client would.

#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace calmora::test {

class DbusMock {
public:
    // Waits until `name` is on the bus; throws after a time-out. The
    // template is one of python3-dbusmock's or the path of a file;
    // `parameters`, when given, is the JSON object it is loaded with.
    DbusMock(std::string bus_address, const std::string& template_name, std::string name,
             const std::string& parameters = {});

    // A mock without a template: one object at `path` whose interface
    // `iface` is given methods and properties through call().
    static DbusMock bare(std::string bus_address, std::string name, const std::string& path, const std::string& iface);

    // Calls `method` (with its interface) on `path`; arguments in gdbus's
    // syntax. Answers gdbus's output; throws when the call fails.
    std::string call(const std::string& path, const std::string& method,
                     const std::vector<std::string>& args = {}) const;

    // Has the mock emit a signal of `iface` from `path`; `args` is a GVariant array text such as "[<true>]".
    void emit(const std::string& path, const std::string& iface, const std::string& signal,
              const std::string& signature, const std::string& args);

private:
    DbusMock(std::string bus_address, std::string name, const std::vector<std::string>& mock_args);

    std::string address_;
    std::string name_;
    std::optional<ChildProcess> process_;
};

// Whether `name` comes on the bus at `bus_address` within 20 s.
bool name_appears(const std::string& bus_address, const std::string& name);

}  // namespace calmora::test
