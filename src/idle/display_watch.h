#pragma once
// A display that goes away (a crashed X server or compositor, or a logout
// that closes it before SIGTERM comes) ends the desktop session under the
// program: the core keeps a connection of its own to the display the
// windows use, only to hear it close.

#include <functional>
#include <memory>

namespace calmora {

class DisplayWatch {
public:
    // Calls `lost` once, on the main context of the thread that started it,
    // when the connection ends; nothing when there is no display to watch.
    static std::unique_ptr<DisplayWatch> start(std::function<void()> lost);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    struct Connection;

private:
    explicit DisplayWatch(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};

}  // namespace calmora
