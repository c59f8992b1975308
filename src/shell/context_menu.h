#pragma once
// The pages' context menu offers editing only: copying the clock, editing
// the settings fields. Navigation (Back, Forward, Stop, Reload) would let a
// right click reload a page and restart its start-up work.

#include <webkit2/webkit2.h>

namespace calmora {

// Removes every item but the editing actions; true when none is left.
bool keep_editing_items(WebKitContextMenu* menu);

// Connects the rule to a view's "context-menu" signal.
void limit_context_menu(WebKitWebView* view);

}  // namespace calmora
