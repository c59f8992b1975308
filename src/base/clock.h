#pragma once

#include <cstdint>

namespace calmora {

// Wall-clock whole seconds since 1970-01-01 UTC; 0 when the clock reads earlier.
int64_t now_unix();

}  // namespace calmora
