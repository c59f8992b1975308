// Saves the X screen, or one rectangle of it, as a PNG: for the pictures of
// what lies outside a page, such as a native context menu, or of a window as
// the screen shows it. Run: desktop_shot <file.png> [x y width height]

#include <gdk/gdk.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: desktop_shot <file.png> [x y width height]\n");
        return 2;
    }
    const char* file = argv[1];
    int area[4] = {};
    for (int i = 0; argc == 6 && i < 4; ++i) area[i] = std::atoi(argv[i + 2]);
    if (!gdk_init_check(&argc, &argv)) return 1;
    GdkWindow* root = gdk_get_default_root_window();
    if (area[2] <= 0 || area[3] <= 0) {
        area[2] = gdk_window_get_width(root);
        area[3] = gdk_window_get_height(root);
    }
    g_autoptr(GdkPixbuf) shot = gdk_pixbuf_get_from_window(root, area[0], area[1], area[2], area[3]);
    g_autoptr(GError) error = nullptr;
    if (!shot || !gdk_pixbuf_save(shot, file, "png", &error, nullptr)) {
        std::fprintf(stderr, "desktop_shot: %s\n", error ? error->message : "no picture of the screen");
        return 1;
    }
    return 0;
}
