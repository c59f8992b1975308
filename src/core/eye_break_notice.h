#pragma once
// The notification of an eye break, through GApplication's notifications
// as the heads-up: "Look at something far away for 20 seconds", with no
// sound asked for, withdrawn once the seconds have passed. No window opens
// for it. Main thread.

#include <gio/gio.h>

#include <cstdint>

namespace calmora {

class EyeBreakNotice {
public:
    explicit EyeBreakNotice(GApplication* app) : app_(app) {}
    ~EyeBreakNotice();
    EyeBreakNotice(const EyeBreakNotice&) = delete;
    EyeBreakNotice& operator=(const EyeBreakNotice&) = delete;

    void send(uint64_t secs);

private:
    void withdraw();

    GApplication* app_;
    unsigned withdraw_source_ = 0;
};

}  // namespace calmora
