#pragma once
// Follows Do Not Disturb where the desktop tells it, and tells the break
// hold: GNOME's `show-banners` key (false while Do Not Disturb is on), read
// through GSettings where its schema is installed, and the `Inhibited`
// property of the freedesktop notification server where it offers one (KDE
// Plasma's does), or dunst's `paused` where the server is dunst, across the
// server's restarts. Each is followed through its change signal; a burst of
// changes is read once, after the last of them already heard, so that a
// source that flaps is one line in the log. Its callbacks run on the main
// context of the thread that made it.

#include <memory>

#include "idle/break_hold.h"

namespace calmora {

class DoNotDisturbWatch {
public:
    explicit DoNotDisturbWatch(std::shared_ptr<BreakHold> hold);
    ~DoNotDisturbWatch();
    DoNotDisturbWatch(const DoNotDisturbWatch&) = delete;
    DoNotDisturbWatch& operator=(const DoNotDisturbWatch&) = delete;

    // Whether GNOME's setting is followed (its schema is installed).
    bool follows_gnome() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace calmora
