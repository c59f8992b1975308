// The pages' context menu keeps editing actions only, so no right click can
// navigate or reload a page.

#include "shell/context_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "webview/desktop.h"

namespace calmora {
namespace {

// Flattens a menu into its stock actions in menu order, so a test can compare the whole menu with
// one vector. WebKit reports a separator as NO_ACTION, so one left behind would show up as an
// extra element and fail the comparison.
std::vector<WebKitContextMenuAction> actions(WebKitContextMenu* menu) {
    std::vector<WebKitContextMenuAction> found;
    // The list belongs to the menu, so it is walked here but not freed.
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next)
        found.push_back(webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data)));
    return found;
}

// Puts a separator after every action, the last included: six actions make twelve items. The
// expected vectors hold no separators, so they also check that these are removed. The caller owns
// the menu.
WebKitContextMenu* menu_of(std::initializer_list<WebKitContextMenuAction> stock) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto action : stock) {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    }
    return menu;
}

TEST(ContextMenu, KeepsEditingActionsOnly) {
    g_autoptr(WebKitContextMenu) clock_menu = menu_of({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                                                       WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
                                                       WEBKIT_CONTEXT_MENU_ACTION_STOP,
                                                       WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
                                                       WEBKIT_CONTEXT_MENU_ACTION_COPY,
                                                       WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT});
    // False means something is left to show, here Copy alone out of twelve items.
    EXPECT_FALSE(keep_editing_items(clock_menu));
    EXPECT_EQ(actions(clock_menu), std::vector{WEBKIT_CONTEXT_MENU_ACTION_COPY});

    g_autoptr(WebKitContextMenu) field_menu =
        menu_of({WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                 WEBKIT_CONTEXT_MENU_ACTION_DELETE, WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
                 WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, WEBKIT_CONTEXT_MENU_ACTION_UNICODE});
    // Input methods and Unicode go, while the other five keep their order.
    EXPECT_FALSE(keep_editing_items(field_menu));
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(actions(field_menu),
              (std::vector{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                           WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_DELETE,
                           WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));

    // Nothing left: the menu is not shown at all.
    g_autoptr(WebKitContextMenu) page_menu =
        menu_of({WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD});
    EXPECT_TRUE(keep_editing_items(page_menu));
}

}  // namespace
}  // namespace calmora
