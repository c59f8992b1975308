#include "shell/application.h"

// A minute hidden before the web views go: a window closed and opened again
// soon after should not have to load its page again. Tests build a copy that
// waits only a few seconds.
#ifndef CALMORA_RELEASE_AFTER_SECS
#define CALMORA_RELEASE_AFTER_SECS 60
#endif

// CALMORA_WEBSITE comes from the build: a packager may point it elsewhere.
int main(int argc, char** argv) {
    return calmora::run(std::vector<std::string>(argv, argv + argc), CALMORA_WEBSITE,
                        std::chrono::seconds(CALMORA_RELEASE_AFTER_SECS));
}
