#pragma once

// The page's road to the system clipboards (GTK): the clipboard's text and image on paste, and
// the primary selection, which gives the editor's whole selection instead of the lines the web view
// has laid out.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

#include "common/result.hpp"
#include "shell/gtk/clipboard_image_reader.hpp"
#include "shell/page_clipboard.hpp"

namespace penvale::shell {

class SystemClipboards final : public PageClipboard {
 public:
  using ImageStore = ClipboardImageReader::ImageStore;

  // `view` gives the page's web view, or null once it is gone.
  SystemClipboards(std::function<WebKitWebView*()> view, ImageStore store);

  void paste(bool plain, Reply reply) override;
  void save_image(Reply reply) override;
  void offer_primary(std::optional<OfferedText> text) override;
  void read_primary(Reply reply) override;

 private:
  struct TextPaste;
  static void on_paste_targets(GtkClipboard*, GdkAtom*, gint, gpointer);
  static void on_paste_text(GtkClipboard*, const gchar*, gpointer);
  static gboolean on_event(GtkWidget*, GdkEvent*, gpointer);
  static void on_event_after(GtkWidget*, GdkEvent*, gpointer);
  static void on_selection_get(GtkWidget*, GtkSelectionData*, guint, guint, gpointer);

  // Follows the requests for the selections this process holds (GTK's clipboard widget).
  void watch_selection_requests();
  // The offered text, asking the page for it where it offered a callback and may be asked.
  const std::string* offered_text(bool may_ask_page);
  std::optional<std::string> ask_page(std::uint64_t handler);

  std::function<WebKitWebView*()> view_;
  ClipboardImageReader images_;
  GtkWidget* selection_widget_ = nullptr;
  std::optional<OfferedText> offered_;
  // What the page's callback gave, kept until the next offer.
  std::optional<std::string> asked_;
  // Counts the offers, so that an answer to an older one is dropped.
  std::uint64_t offers_ = 0;
  // A request from another program is being answered, or one of the page's own reads: the page
  // is free to answer. The web view's own reads (its paste) wait with the page blocked.
  bool page_may_answer_ = false;
  // The page is being asked for the offered text: the main loop runs meanwhile.
  bool asking_ = false;
};

}  // namespace penvale::shell
