#include "shell/notice_windows.h"

#include "base/log.h"
#include "bridge/page_calls.h"

namespace calmora {

namespace {

GtkWindow* find_or_create(const WindowConfig& config, WebViews& views, WindowRegistry& windows,
                          const char* created_line) {
    if (GtkWindow* window = windows.find(config.label)) return window;
    GtkWindow* window = create_app_window(config, views, windows);
    emit_log(created_line);
    return window;
}

}  // namespace

GtkWindow* alert_window(WebViews& views, WindowRegistry& windows) {
    return find_or_create({.label = "alert",
                    .page = std::string(page_of("alert")),
                    .title = "Calmora — break",
                    .width = 840,
                    .height = 680,
                    .resizable = false,
                    .keep_above = true,
                    .centred = true,
                    .shown = false},
                   views, windows, "break window created");
}

GtkWindow* unsupported_window(WebViews& views, WindowRegistry& windows) {
    return find_or_create({.label = "unsupported",
                    .page = std::string(page_of("unsupported")),
                    .title = "Calmora — unsupported system",
                    .width = 560,
                    .height = 500,
                    .resizable = false,
                    .keep_above = true,
                    .centred = true,
                    .shown = false},
                   views, windows, "unsupported-system window created");
}

}  // namespace calmora
