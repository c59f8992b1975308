#include <cstdio>

#include "base/version.h"
#include "control/command_line.h"
#include "control/status_client.h"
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
    using Action = calmora::CommandLine::Action;
    std::vector<std::string> args(argv, argv + argc);
    const auto line = calmora::read_command_line(args);
    if (!line) {
        std::fprintf(stderr, "calmora: %s\nTry 'calmora --help'.\n", line.error().c_str());
        return 2;
    }
    switch (line->action) {
        case Action::Help: std::fputs(calmora::help_text().c_str(), stdout); return 0;
        case Action::Version: std::printf("calmora %s\n", std::string(calmora::kVersion).c_str()); return 0;
        // The export needs no window and no running copy: it reads the log and ends.
        case Action::ExportCsv: return calmora::export_csv_to_stdout();
        case Action::Status: return calmora::print_status(line->json, line->follow);
        case Action::Pause: return calmora::call_app("Pause", line->pause_length);
        case Action::Resume: return calmora::call_app("Resume");
        case Action::TakeBreak: return calmora::call_app("TakeBreak");
        case Action::Run: break;
    }
    return calmora::run(std::move(args), CALMORA_WEBSITE, std::chrono::seconds(CALMORA_RELEASE_AFTER_SECS));
}
