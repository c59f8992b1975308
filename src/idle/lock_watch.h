#pragma once
// Follows the lock screen where the desktop tells it: the logind session's
// `LockedHint` on the system bus, and the screen savers' `ActiveChanged` on
// the session bus (GNOME's, and the freedesktop one of KDE and Xfce). What
// is missing is skipped quietly; without any, the screen is never locked.
// Its callbacks run on the main context of the thread that made it.

#include <memory>

#include "idle/screen_lock.h"

namespace calmora {

class LockWatch {
public:
    explicit LockWatch(std::shared_ptr<ScreenLock> lock);
    ~LockWatch();
    LockWatch(const LockWatch&) = delete;
    LockWatch& operator=(const LockWatch&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace calmora
