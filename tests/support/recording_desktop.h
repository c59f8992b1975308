#pragma once
// A desktop for page calls that only writes down what it was asked:
// "widget on", "top off", "quit", "hide main", "resize main SouthEast",
// "open https://…", "history on", "save calmora-history.csv".

#include <expected>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/desktop.h"

namespace calmora::test {

class RecordingDesktop : public calmora::Desktop {
public:
    std::vector<std::string> calls;
    // Windows that exist, by label; the others are "not found".
    std::vector<std::string> windows{"main", "alert", "unsupported"};

    // The widget view throws, as code with a fault would.
    bool widget_view_throws = false;

    void set_widget_view(bool enabled) override {
        if (widget_view_throws) throw std::runtime_error("the desktop failed");
        calls.push_back(enabled ? "widget on" : "widget off");
    }
    void set_always_on_top(bool enabled) override { calls.push_back(enabled ? "top on" : "top off"); }
    void quit_app() override { calls.push_back("quit"); }
    bool act_on_window(std::string_view window, WindowAction action) override {
        static constexpr const char* kNames[] = {"hide", "minimize", "close", "toggle maximize", "drag"};
        calls.push_back(std::string(kNames[static_cast<int>(action)]) + " " + std::string(window));
        return has(window);
    }
    bool start_resize_drag(std::string_view window, ResizeEdge edge) override {
        calls.push_back("resize " + std::string(window) + " " +
                        std::string(kResizeEdgeNames[static_cast<std::size_t>(edge)]));
        return has(window);
    }
    std::expected<void, std::string> open_url(const std::string& url) override {
        calls.push_back("open " + url);
        return {};
    }
    void set_history_view(bool enabled) override { calls.push_back(enabled ? "history on" : "history off"); }
    // What the save dialog answers: nothing, as when the person cancels.
    // It answers at once, unless `keep_choice` holds the answer back.
    std::optional<std::filesystem::path> export_path;
    bool keep_choice = false;
    Chosen kept_choice;
    void choose_export_path(const std::string& suggested, Chosen chosen) override {
        calls.push_back("save " + suggested);
        if (keep_choice)
            kept_choice = std::move(chosen);
        else
            chosen(export_path);
    }

private:
    bool has(std::string_view window) const {
        for (const auto& w : windows) {
            if (w == window) return true;
        }
        return false;
    }
};

}  // namespace calmora::test
