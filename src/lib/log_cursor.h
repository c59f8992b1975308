#pragma once
// The logical phase in progress and when it began, shared by the ticker and
// the exit flush. Once the exit flush has closed it, nobody writes a row
// from it again.

#include <cstdint>
#include <mutex>
#include <string>

namespace calmora {

struct LogCursor {
    std::string phase;
    int64_t started = 0;
};

struct SharedCursor {
    std::mutex mutex;
    LogCursor cursor;
    bool closed = false;
};

}  // namespace calmora
