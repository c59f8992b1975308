#pragma once
// Everything a page may call, in one table: the program's commands and the
// plugin operations ("plugin:NAME|OP"), each with the arguments it takes
// and the windows whose page calls it. The bridge finds a call, checks the
// caller and decodes the arguments from this table alone, and a test holds
// the pages to it: each window is granted exactly what its own page uses.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bridge/call_args.h"
#include "bridge/call_reply.h"
#include "bridge/desktop.h"
#include "bridge/settings_store.h"
#include "db/stats.h"
#include "engine/timer_state.h"

namespace calmora {

// The program's windows and the page each one shows.
struct WindowPage {
    std::string_view label;
    std::string_view page;
};

inline constexpr std::array<WindowPage, 3> kWindowPages{{
    {"main", "index.html"},
    {"alert", "alert.html"},
    {"unsupported", "unsupported.html"},
}};

// The page a window shows; empty for a label that is none of the program's.
constexpr std::string_view page_of(std::string_view label) {
    for (const auto& window : kWindowPages) {
        if (window.label == label) return window.page;
    }
    return {};
}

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
};

using CallHandler = CallReply (*)(const CallArgs& args, CallContext& ctx, std::string_view window);

struct PageCall {
    std::string_view name;
    WindowSet windows;
    std::array<ArgKey, kMaxArgs> args;  // in order; the unused ones have no key
    CallHandler handler;
};

std::span<const PageCall> page_calls();

// The table's entry of that exact name, or null.
const PageCall* find_page_call(std::string_view name);

// Whether the window labelled `window` may make `call`.
bool granted(const PageCall& call, std::string_view window);

}  // namespace calmora
