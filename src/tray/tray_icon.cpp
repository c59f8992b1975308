/*
 * Passes each status to the panel item and switches the menu to its paused form whenever
 * status.paused is not empty.
 */
#include "tray/tray_icon.h"

namespace calmora {

TrayIcon::TrayIcon(GDBusConnection* bus, std::string icon_theme_path, TrayMenu::Actions menu,
                   std::function<void()> activate)
    : menu_(std::move(menu)), item_(bus, std::move(icon_theme_path), TrayMenu::kPath, std::move(activate)) {}

void TrayIcon::show(const TrayStatus& status) {
    item_.show(status);
    menu_.set_paused(!status.paused.empty());
}

}  // namespace calmora
