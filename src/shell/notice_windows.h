#pragma once
// The break window and the unsupported-system notice: borderless, fixed in
// size, centred and above other windows. Made once, hidden, and shown by
// the caller; shown again, not made again, while they exist.

#include "shell/app_window.h"

namespace calmora {

// The window, made if there is none yet. UI thread.
GtkWindow* alert_window(WebViews& views, WindowRegistry& windows);
GtkWindow* unsupported_window(WebViews& views, WindowRegistry& windows);

}  // namespace calmora
