#pragma once
// Operations that the pages, the tray and the interface for scripts share,
// so that each way in does the same. The core's main thread.

#include <cstdint>
#include <expected>
#include <string>

#include "bridge/page_calls.h"

namespace calmora {

// Today's totals from `midnight` on, the phase in progress counted up to `now`.
std::expected<Stats, std::string> todays_totals_now(CallContext& ctx, int64_t midnight, int64_t now);

// A break begun now, on request; the error says why there is none to take.
std::expected<void, std::string> take_break_now(SharedTimer& timer);

}  // namespace calmora
