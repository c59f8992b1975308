// Fuzzes the page bridge as a page would reach it: one input is one call,
// "LABEL\nMESSAGE" (the calling window's label, then the JSON message), and
// the answer comes back out. Labels are the program's own window names, never
// a page's text: a first line that is none of them calls from "main". A real
// timer, a real phase log, settings stores and a login entry in a throwaway
// folder stand behind it, so every call but the desktop's really runs.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bridge/bridge.h"
#include "support/call_now.h"
#include "support/recording_desktop.h"

namespace calmora {
namespace {

std::filesystem::path make_scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calmora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) abort();
    return pattern;
}

// One world for the whole run, as one program lives through many calls.
struct World {
    std::filesystem::path dir = make_scratch_dir();
    SharedTimer timer;
    StatsConnection stats;
    test::RecordingDesktop desktop;  // writes the desktop's work down rather than doing it
    SettingsStores stores{dir / "settings"};
    CallContext calls{timer, stats, desktop, stores, "https://calmora.app", {}};

    World() {
        auto db = PhaseLog::open((dir / "phases.db").string());
        if (!db) abort();
        stats.db.emplace(std::move(*db));
        // The login entry's calls write under the home folder: a throwaway one.
        setenv("HOME", (dir / "home").c_str(), 1);
    }
    ~World() { std::filesystem::remove_all(dir); }
};

// The windows the program creates, and one the access list does not know.
std::string_view window_label(std::string_view first_line) {
    for (std::string_view label : {"main", "alert", "unsupported", "other"}) {
        if (first_line == label) return label;
    }
    return "main";
}

}  // namespace
}  // namespace calmora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static calmora::World world;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto newline = input.find('\n');
    const auto label = calmora::window_label(newline == std::string_view::npos ? "" : input.substr(0, newline));
    const auto message = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const auto reply = calmora::test::call_now(label, "calmora://app/index.html", message, world.calls);
    world.desktop.calls.clear();
    // What goes back to a page as an answer or a refusal must be JSON.
    if (reply.kind == calmora::CallReply::Kind::Resolved || reply.kind == calmora::CallReply::Kind::Rejected) {
        if (nlohmann::json::parse(reply.payload, nullptr, false).is_discarded()) abort();
    }
    return 0;
}
