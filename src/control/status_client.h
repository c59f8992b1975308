#pragma once
// The command line's side of com.calmora.App1: it asks the running Calmora
// and never starts one. Each prints what it has to say and answers the exit
// status: 0 done; 1 when no Calmora runs ("Calmora is not running") or the
// call was refused, with the reason on standard error.

#include <optional>
#include <string>
#include <string_view>

namespace calmora {

// The status line, or the JSON line; with `follow`, again on every change
// until Calmora ends.
int print_status(bool json, bool follow);

// Pause (with its length), Resume or TakeBreak.
int call_app(std::string_view method, std::optional<std::string> length = std::nullopt);

}  // namespace calmora
