#pragma once
// Everything a page may call, in one table: the program's commands and the
// plugin operations ("plugin:NAME|OP"), each with the arguments it takes
// and the windows whose page calls it. The bridge finds a call, checks the
// caller and decodes the arguments from this table alone, and a test holds
// the pages to it: each window is granted exactly what its own page uses.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "bridge/call_args.h"
#include "link/call_reply.h"
#include "bridge/desktop.h"
#include "bridge/settings_store.h"
#include "bridge/timer_settings.h"
#include "db/stats.h"
#include "engine/phase_queue.h"
#include "engine/timer_state.h"
#include "link/window_pages.h"

namespace calmora {

// A set of windows, one bit per entry of kWindowPages.
using WindowSet = uint8_t;
inline constexpr WindowSet kMain = 1, kAlert = 2, kUnsupported = 4;

// What the calls work on. The core's main thread.
struct CallContext {
    SharedTimer& timer;
    StatsConnection& stats;
    Desktop& desktop;
    SettingsStores& stores;
    std::string website;     // the one site the URL opener opens, the one the pages link to
    TimerSettings timer_settings;  // as the timer runs them
    // The phase in progress, for today's totals; none before the timer runs.
    std::shared_ptr<PhaseQueue> phases = nullptr;
};

// A call answered at once.
using CallHandler = CallReply (*)(const CallArgs& args, CallContext& ctx, std::string_view window);
// A call answered later: the handler hands `respond` on, to be called once.
using LaterHandler = void (*)(const CallArgs& args, CallContext& ctx, std::string_view window, Respond respond);

struct PageCall {
    std::string_view name;
    WindowSet windows;
    std::array<ArgKey, kMaxArgs> args;  // in order; the unused ones have no key
    std::variant<CallHandler, LaterHandler> handler;
};

std::span<const PageCall> page_calls();

// The table's entry of that exact name, or null.
const PageCall* find_page_call(std::string_view name);

// Whether the window labelled `window` may make `call`.
bool granted(const PageCall& call, std::string_view window);

}  // namespace calmora
