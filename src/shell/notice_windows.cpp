#include "shell/notice_windows.h"

#include "bridge/page_calls.h"

namespace calmora {

GtkWindow* alert_window(WebViews& views, WindowRegistry& windows) {
    return find_or_create_window({.label = "alert",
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
    return find_or_create_window({.label = "unsupported",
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
