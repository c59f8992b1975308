#include "base/clock.h"

#include <algorithm>
#include <chrono>

namespace calmora {

int64_t now_unix() {
    using namespace std::chrono;
    const auto secs = floor<seconds>(system_clock::now().time_since_epoch()).count();
    return std::max<int64_t>(secs, 0);
}

}  // namespace calmora
