// Preloaded into the program by the away tests only: makes this process see
// the computer sleep. The boot-time and wall clocks jump forward by the
// seconds in the file named by CALMORA_TEST_SLEEP_FILE, as after a real
// sleep; the monotonic clock, which stops in a sleep, does not move.

#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

ClockGettime real_clock_gettime() {
    static const auto real = reinterpret_cast<ClockGettime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

long read_jump() {
    const char* path = std::getenv("CALMORA_TEST_SLEEP_FILE");
    if (!path) return 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    return got > 0 ? std::strtol(text, nullptr, 10) : 0;
}

// Read again at most every 50 ms of the monotonic clock: clocks are read often.
long jump_secs() {
    static std::atomic<long> jump{0};
    static std::atomic<long> read_at_ms{-1000};
    timespec now{};
    real_clock_gettime()(CLOCK_MONOTONIC_COARSE, &now);
    const long now_ms = now.tv_sec * 1000 + now.tv_nsec / 1'000'000;
    if (now_ms - read_at_ms.load() >= 50) {
        read_at_ms = now_ms;
        jump = read_jump();
    }
    return jump;
}

bool jumps_in_sleep(clockid_t clock) {
    switch (clock) {
        case CLOCK_REALTIME:
        case CLOCK_REALTIME_COARSE:
        case CLOCK_BOOTTIME:
            return true;
        default:
            return false;
    }
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, timespec* ts) {
    const int rc = real_clock_gettime()(clock, ts);
    if (rc == 0 && jumps_in_sleep(clock)) ts->tv_sec += jump_secs();
    return rc;
}
