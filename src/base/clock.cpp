#include "base/clock.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace calmora {

int64_t now_unix() {
    using namespace std::chrono;
    const auto secs = floor<seconds>(system_clock::now().time_since_epoch()).count();
    return std::max<int64_t>(secs, 0);
}

int64_t boot_time_ns() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace calmora
