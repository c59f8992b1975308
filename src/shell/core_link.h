#pragma once
// The window process's end of its channel to the core. The core says which
// windows to show and how; the windows' pages call the core through here,
// and the core hears how each window is, to keep while no window process
// runs. This process ends when the core goes, or once every window has been
// hidden for the release delay: the core starts another when a window is
// needed. UI thread.

#include "base/unique_fd.h"

namespace calmora {

// Runs the window process on `channel` until it ends; returns its exit
// code. `automation`: a WebDriver session may drive the views.
int run_window_process(UniqueFd channel, bool automation);

}  // namespace calmora
