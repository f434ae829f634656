// Another program that owns the clipboard, for the end-to-end tests: clipboard_source HTML
// [TEXT] offers HTML as text/html and, when given, TEXT as plain text, as a browser does for a
// copied web fragment. It prints "ready" once it owns the clipboard and ends when it loses it.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr guint kHtml = 1;
constexpr guint kText = 2;

const char* html;
const char* text;

void on_get(GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
  if (info == kText) {
    gtk_selection_data_set_text(data, text, -1);
  } else {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(html), static_cast<gint>(std::strlen(html)));
  }
}

void on_clear(GtkClipboard*, gpointer) { gtk_main_quit(); }

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2 || argc > 3) return 2;
  html = argv[1];
  text = argc == 3 ? argv[2] : nullptr;

  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtml);
  if (text) gtk_target_list_add_text_targets(list, kText);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), on_get, on_clear, nullptr)) {
    return 1;
  }
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  std::puts("ready");
  std::fflush(stdout);
  gtk_main();
}
