// Another program that puts an image on the clipboard, as screenshot tools do, for the
// end-to-end tests: image_clipboard_source IMAGE offers it with gtk_clipboard_set_image (every
// format GTK can write it in); image_clipboard_source IMAGE TEXT offers the image beside TEXT as
// plain text; image_clipboard_source --bytes TYPE FILE offers the file's bytes unchanged as TYPE.
// It prints "ready" once it owns the clipboard and runs until it is ended.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

constexpr guint kImage = 1;
constexpr guint kText = 2;

GdkPixbuf* image;
const char* text;
gchar* bytes;
gsize size;

void on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (bytes != nullptr)
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(bytes), static_cast<gint>(size));
  else if (info == kText)
    gtk_selection_data_set_text(data, text, -1);
  else
    gtk_selection_data_set_pixbuf(data, image);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2 || argc > 4) return 2;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (argc == 4 && g_str_equal(argv[1], "--bytes")) {
    if (!g_file_get_contents(argv[3], &bytes, &size, nullptr)) return 1;
    const GtkTargetEntry target{argv[2], 0, kImage};
    if (!gtk_clipboard_set_with_data(clipboard, &target, 1, on_get, nullptr, nullptr)) return 1;
    std::puts("ready");
    std::fflush(stdout);
    gtk_main();
    return 0;
  }
  image = gdk_pixbuf_new_from_file(argv[1], nullptr);
  if (image == nullptr) return 1;
  if (argc == 2) {
    gtk_clipboard_set_image(clipboard, image);
  } else {
    text = argv[2];
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_image_targets(list, kImage, TRUE);
    gtk_target_list_add_text_targets(list, kText);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    if (!gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), on_get, nullptr,
                                     nullptr))
      return 1;
    gtk_target_table_free(targets, count);
    gtk_target_list_unref(list);
  }
  std::puts("ready");
  std::fflush(stdout);
  gtk_main();
}
