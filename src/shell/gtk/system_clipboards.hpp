#pragma once

// The page's road to the system clipboards (GTK): the clipboard's image on paste, and the
// primary selection's text for a middle click.

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "common/result.hpp"
#include "shell/page_clipboard.hpp"

namespace penvale::shell {

class SystemClipboards final : public PageClipboard {
 public:
  // Gets the function that gives the image's bytes (it decodes and re-encodes them where
  // needed) and the reply; runs both off the main thread.
  using ImageStore = std::function<void(std::function<Result<std::string>()> bytes, Reply reply)>;

  explicit SystemClipboards(ImageStore store) : store_(std::move(store)) {}

  void save_image(Reply reply) override;
  void read_primary(Reply reply) override;

 private:
  struct ImageRequest;
  static void on_image_targets(GtkClipboard*, GdkAtom*, gint, gpointer);
  static void on_image_data(GtkClipboard*, GtkSelectionData*, gpointer);

  ImageStore store_;
};

}  // namespace penvale::shell
