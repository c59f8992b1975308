#include "shell/gl_drivers.h"

#include <dlfcn.h>
#include <glib.h>

namespace calmora {

namespace {

constexpr const char* kEglVendorDirs = "__EGL_VENDOR_LIBRARY_DIRS";
constexpr int kEglExtensions = 0x3055;  // EGL_EXTENSIONS

// The EGL dispatcher reads its vendor list once, at its first call, from
// the folders this variable names. Made here with an empty list, it stays
// empty in this process; child processes start with the variable as it was.
void start_egl_without_vendors() {
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!egl) return;  // no EGL here: nothing to keep out
    using QueryString = const char* (*)(void* display, int name);
    const auto query = reinterpret_cast<QueryString>(dlsym(egl, "eglQueryString"));
    if (!query || g_getenv(kEglVendorDirs)) return;  // a choice made outside stays
    g_setenv(kEglVendorDirs, "/nonexistent", TRUE);
    query(nullptr, kEglExtensions);
    g_unsetenv(kEglVendorDirs);
    // The library stays loaded, and with it its empty vendor list.
}

}  // namespace

void keep_gl_drivers_out() {
    g_setenv("GDK_GL", "disable", FALSE);
    start_egl_without_vendors();
}

}  // namespace calmora
