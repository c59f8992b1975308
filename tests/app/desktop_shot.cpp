// Saves the whole X screen as a PNG: for the pictures of what lies outside
// a page, such as a native context menu. Run: desktop_shot <file.png>

#include <gdk/gdk.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: desktop_shot <file.png>\n");
        return 2;
    }
    if (!gdk_init_check(&argc, &argv)) return 1;
    GdkWindow* root = gdk_get_default_root_window();
    g_autoptr(GdkPixbuf) shot =
        gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    g_autoptr(GError) error = nullptr;
    if (!shot || !gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr)) {
        std::fprintf(stderr, "desktop_shot: %s\n", error ? error->message : "no picture of the screen");
        return 1;
    }
    return 0;
}
