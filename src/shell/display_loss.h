#pragma once
// A display that goes away (a crashed X server or compositor, or a logout
// that closes it before SIGTERM comes) would end the program inside GDK at
// once, with the phase in progress unwritten. The loss is seen first here.

namespace calmora {

// Calls `lost(data)` on the UI thread when the connection to the default
// display ends, before GDK reads from it again. UI thread, once GTK is up.
void watch_display_loss(void (*lost)(void* data), void* data);

}  // namespace calmora
