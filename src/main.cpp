#include <algorithm>

#include "core/core_app.h"
#include "engine/csv_export.h"

// A minute hidden before the window process ends: a window closed and
// opened again soon after should not have to load its page again. Tests
// build a copy that waits only a few seconds.
#ifndef CALMORA_RELEASE_AFTER_SECS
#define CALMORA_RELEASE_AFTER_SECS 60
#endif

// CALMORA_WEBSITE comes from the build: a packager may point it elsewhere.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The export needs no window and no running copy: it reads the log and ends.
    if (std::ranges::find(args, "--export-csv") != args.end()) return calmora::export_csv_to_stdout();
    return calmora::run(std::move(args), CALMORA_WEBSITE, std::chrono::seconds(CALMORA_RELEASE_AFTER_SECS));
}
