/*
 * Asks the X server once how long there has been no input; the two deleters release the display
 * and the info struct on each return path.
 */
#include "idle/xscreensaver_source.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

namespace calmora {

namespace {

struct XDisplayClose {
    void operator()(Display* d) const noexcept {
        if (d) XCloseDisplay(d);
    }
};

struct XFreeDeleter {
    void operator()(void* p) const noexcept {
        if (p) XFree(p);
    }
};

}  // namespace

std::optional<uint64_t> query_xscreensaver() {
    std::unique_ptr<XScreenSaverInfo, XFreeDeleter> info(XScreenSaverAllocInfo());
    if (!info) return std::nullopt;
    std::unique_ptr<Display, XDisplayClose> display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    Display* d = display.get();
    if (XScreenSaverQueryInfo(d, XRootWindow(d, XDefaultScreen(d)), info.get()) != 1) return std::nullopt;
    // The server reports milliseconds, and the rest is cut off: 59999 gives 59.
    return info->idle / 1000;
}

}  // namespace calmora
