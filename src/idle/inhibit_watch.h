#pragma once
// Follows applications that keep the screen awake (a film, a call, a
// presentation) where the desktop tells of them: GNOME's session manager
// (its idle inhibitors), the freedesktop power management service of KDE
// and Xfce (where their org.freedesktop.ScreenSaver inhibitors end up too)
// and logind's block inhibitors of "idle". A service that is missing is
// skipped quietly; one that leaves the bus no longer holds the screen, and
// is read again when it comes back. Its callbacks run on the main context of
// the thread that made it.

#include <memory>

#include "idle/screen_held.h"

namespace calmora {

class InhibitWatch {
public:
    explicit InhibitWatch(std::shared_ptr<ScreenHeld> held);
    ~InhibitWatch();
    InhibitWatch(const InhibitWatch&) = delete;
    InhibitWatch& operator=(const InhibitWatch&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace calmora
