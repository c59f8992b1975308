#pragma once
// The break window and the unsupported-system notice: borderless, fixed in
// size, centred and above other windows. Shown again, not recreated, while
// they exist.

#include "shell/app_window.h"

namespace calmora {

// UI thread.
void show_alert_window(WebViews& views, WindowRegistry& windows);
void show_unsupported_window(WebViews& views, WindowRegistry& windows);

}  // namespace calmora
