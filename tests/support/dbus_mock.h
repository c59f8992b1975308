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
    // Waits until `name` is on the bus; throws after a time-out.
    DbusMock(std::string bus_address, const std::string& template_name, std::string name);

    // Calls `method` (with its interface) on `path`; arguments in gdbus's
    // syntax. Answers gdbus's output; throws when the call fails.
    std::string call(const std::string& path, const std::string& method,
                     const std::vector<std::string>& args = {}) const;

    // Has the mock emit a signal of `iface` from `path`; `args` is a GVariant array text such as "[<true>]".
    void emit(const std::string& path, const std::string& iface, const std::string& signal,
              const std::string& signature, const std::string& args);

private:
    std::string address_;
    std::string name_;
    std::optional<ChildProcess> process_;
};

}  // namespace calmora::test
