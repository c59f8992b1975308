#pragma once
// Keeps the system's OpenGL drivers out of the program's own process.
//
// Nothing here draws with OpenGL: the pages are drawn by WebKit's web
// process (hardware acceleration is off), and GTK's GL serves GL widgets,
// of which there are none. Left alone, GTK looks for GLX visuals when it
// opens the display and WebKit's web context looks for EGL, and each loads
// the system's driver for good (with software rendering, LLVM: about 30 MiB
// that outlive every window). The web processes still get their drivers.

namespace calmora {

// Call first, before any thread starts: it changes the environment.
void keep_gl_drivers_out();

}  // namespace calmora
