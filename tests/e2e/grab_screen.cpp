// Writes what the display shows as a PNG file, for the end-to-end tests' screenshots:
// grab_screen FILE. Taken from the X server rather than the web view, so it shows the window as
// the user sees it whichever renderer WebKit chose.
#include <gdk/gdk.h>

int main(int argc, char** argv) {
  if (argc != 2 || !gdk_init_check(&argc, &argv)) return 2;
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                  gdk_window_get_height(root));
  if (picture == nullptr) return 1;
  const bool saved = gdk_pixbuf_save(picture, argv[1], "png", nullptr, nullptr);
  g_object_unref(picture);
  return saved ? 0 : 1;
}
