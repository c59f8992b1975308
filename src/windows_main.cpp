#include <sys/stat.h>

#include <cstdio>

#include "base/process_env.h"
#include "shell/core_link.h"
#include "shell/gl_drivers.h"

// The window process: started by the core, which hands it its end of their
// channel as descriptor 3. On its own it has nothing to show.
int main() {
    constexpr int kChannelFd = 3;
    struct stat channel {};
    if (fstat(kChannelFd, &channel) != 0 || !S_ISSOCK(channel.st_mode)) {
        std::fputs("calmora-windows: this is a part of Calmora; start it with calmora\n", stderr);
        return 2;
    }
    calmora::keep_gl_drivers_out();
    // End-to-end tests drive the pages through WebKitWebDriver; nothing else may.
    const bool automation = calmora::process_env("CALMORA_AUTOMATION") == "1";
    return calmora::run_window_process(calmora::UniqueFd(kChannelFd), automation);
}
