#include "shell/application.h"

// CALMORA_WEBSITE comes from the build: a packager may point it elsewhere.
// A minute hidden before the web views go: a window closed and opened again
// soon after should not have to load its page again.
int main(int argc, char** argv) {
#ifndef CALMORA_RELEASE_AFTER_SECS
#define CALMORA_RELEASE_AFTER_SECS 60
#endif
    return calmora::run(std::vector<std::string>(argv, argv + argc), CALMORA_WEBSITE,
                        std::chrono::seconds(CALMORA_RELEASE_AFTER_SECS));
}
