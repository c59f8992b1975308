/*
 * Trims WebKit's own context menu in place each time a view is about to show one. Items are judged
 * by their stock action, and the signal handler's return value tells WebKit whether to show what
 * remains.
 */
#include "shell/context_menu.h"

#include <algorithm>
#include <array>
#include <vector>

namespace calmora {

namespace {

constexpr std::array kEditingActions = {
    WEBKIT_CONTEXT_MENU_ACTION_COPY,   WEBKIT_CONTEXT_MENU_ACTION_CUT,
    WEBKIT_CONTEXT_MENU_ACTION_PASTE,  WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT,
    WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
};

bool is_editing(WebKitContextMenuItem* item) {
    // Separators go too, so a menu stripped of its other items counts as empty.
    return !webkit_context_menu_item_is_separator(item) &&
           std::ranges::find(kEditingActions, webkit_context_menu_item_get_stock_action(item)) !=
               kEditingActions.end();
}

}  // namespace

bool keep_editing_items(WebKitContextMenu* menu) {
    // Gathered first and removed afterwards: removing an item during the walk would free the list
    // node the loop steps on from.
    std::vector<WebKitContextMenuItem*> others;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(node->data);
        if (!is_editing(item)) others.push_back(item);
    }
    for (auto* item : others) webkit_context_menu_remove(menu, item);
    return webkit_context_menu_get_n_items(menu) == 0;
}

void limit_context_menu(WebKitWebView* view) {
    // Returning TRUE stops WebKit from showing the menu, so an empty one never pops up.
    g_signal_connect(view, "context-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                    gpointer) -> gboolean { return keep_editing_items(menu); }),
                     nullptr);
}

}  // namespace calmora
