#pragma once

// The clipboard's image on a paste, which the web view does not hand the page: which of the
// offered formats to read, read it from the GTK clipboard and hand it to the image store.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "common/result.hpp"
#include "shell/page_clipboard.hpp"

namespace penvale::shell {

class ClipboardImageReader {
 public:
  // Gets the function that gives the image's bytes (it decodes and re-encodes them where
  // needed) and the reply; runs both off the main thread.
  using ImageStore = std::function<void(std::function<Result<std::string>()> bytes, Reply reply)>;

  explicit ClipboardImageReader(ImageStore store);

  // Answers as PageClipboard::save_image does.
  void read(Reply reply);

 private:
  struct Request;
  static void on_targets(GtkClipboard*, GdkAtom*, gint, gpointer);
  static void on_data(GtkClipboard*, GtkSelectionData*, gpointer);

  ImageStore store_;
};

}  // namespace penvale::shell
