#include "shell/application.h"

// CALMORA_WEBSITE comes from the build: a packager may point it elsewhere.
int main(int argc, char** argv) {
    return calmora::run(std::vector<std::string>(argv, argv + argc), CALMORA_WEBSITE);
}
