#include "shell/gtk/clipboard_image_reader.hpp"

#include <memory>
#include <vector>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "images/clipboard_image.hpp"
#include "images/messages.hpp"
#include "images/store.hpp"
#include "shell/gtk/bounded_clipboard_read.hpp"
#include "shell/gtk/png_conversion.hpp"

// Last: X11's macros.
#include <gdk/gdkx.h>

namespace penvale::shell {
namespace {

// GTK reads one selection of a display at a time and fails a second read at once, as it fails a
// read of a clipboard nobody owns. The web view reads the clipboard too on a paste (a large image
// takes a while), so a failed read is tried again, for a bounded time.
constexpr guint kReadRetryMs = 100;
constexpr int kReadAttempts = 30;

std::vector<std::string> atom_names(const GdkAtom* atoms, gint count) {
  std::vector<std::string> names;
  for (gint i = 0; i < count; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    names.emplace_back(name);
    g_free(name);
  }
  return names;
}

// The MIME types the image decoder reads.
std::vector<std::string> decodable_types() {
  std::vector<std::string> types;
  GSList* formats = gdk_pixbuf_get_formats();
  for (GSList* item = formats; item != nullptr; item = item->next) {
    gchar** mime_types =
        gdk_pixbuf_format_get_mime_types(static_cast<GdkPixbufFormat*>(item->data));
    for (gchar** type = mime_types; type != nullptr && *type != nullptr; ++type)
      types.emplace_back(*type);
    g_strfreev(mime_types);
  }
  g_slist_free(formats);
  return types;
}

}  // namespace

struct ClipboardImageReader::Request {
  ClipboardImageReader* self;
  Reply reply;
  images::ClipboardImageChoice choice;
  int attempts = 1;

  // Tries the read that failed again later; false once the attempts are spent.
  static bool retry(std::unique_ptr<Request>& request) {
    if (request->attempts >= kReadAttempts) return false;
    ++request->attempts;
    g_timeout_add(
        kReadRetryMs,
        [](gpointer data) -> gboolean {
          auto* request = static_cast<Request*>(data);
          request->read();
          return G_SOURCE_REMOVE;
        },
        request.release());
    return true;
  }

  // Asks for the offered types first, then for the chosen one: on X over a connection of its
  // own, which measures the data before taking it; elsewhere through GTK, which takes it whole.
  void read() {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    GdkDisplay* display = gdk_display_get_default();
    if (choice.type.empty()) {
      gtk_clipboard_request_targets(clipboard, on_targets, this);
    } else if (!GDK_IS_X11_DISPLAY(display) ||
               !read_clipboard_bounded(gdk_display_get_name(display), choice.type,
                                       images::kMaxImageBytes, [this](ClipboardData data) {
                                         std::unique_ptr<Request>(this)->take(std::move(data));
                                       })) {
      gtk_clipboard_request_contents(clipboard, gdk_atom_intern(choice.type.c_str(), FALSE),
                                     on_data, this);
    }
  }

  // Stores what the owner gave, converted where needed, off the main thread.
  void take(ClipboardData data) {
    switch (data.outcome) {
      case ClipboardData::Outcome::none:
        // The owner offered the image but gave nothing: there is nothing to paste.
        return reply(Answer::success("null"));
      case ClipboardData::Outcome::too_large:
        return reply(Answer::failure(images::messages::kClipboardImageTooLarge));
      case ClipboardData::Outcome::read:
        break;
    }
    auto bytes = std::make_shared<std::string>(std::move(data.bytes));
    const bool convert = choice.kind == images::ClipboardImageChoice::Kind::converted;
    self->store_(
        [bytes, convert, type = choice.type]() -> Result<std::string> {
          if (convert) return convert_to_png(*bytes, type);
          return std::move(*bytes);
        },
        std::move(reply));
  }
};

ClipboardImageReader::ClipboardImageReader(ImageStore store) : store_(std::move(store)) {}

void ClipboardImageReader::read(Reply reply) {
  (new Request{this, std::move(reply), {}})->read();
}

void ClipboardImageReader::on_targets(GtkClipboard* clipboard, GdkAtom* atoms, gint count,
                                      gpointer data) {
  std::unique_ptr<Request> request(static_cast<Request*>(data));
  if (atoms == nullptr && Request::retry(request)) return;
  // The web view's paste event carries no text when an image is offered beside it: the text is
  // what a paste of such a clipboard inserts, so it is answered instead.
  if (atoms != nullptr && gtk_targets_include_text(atoms, count)) {
    gtk_clipboard_request_text(
        clipboard,
        [](GtkClipboard*, const gchar* text, gpointer data) {
          std::unique_ptr<Request> request(static_cast<Request*>(data));
          request->reply(Answer::success(
              "{\"text\":" + json::quote(utf8::lossy(text != nullptr ? text : "")) + "}"));
        },
        request.release());
    return;
  }
  using Kind = images::ClipboardImageChoice::Kind;
  request->choice = images::choose_clipboard_image(atom_names(atoms, count), decodable_types());
  switch (request->choice.kind) {
    case Kind::none:
      request->reply(Answer::success("null"));
      return;
    case Kind::unsupported:
      request->reply(Answer::failure(images::messages::kUnsupportedClipboardImage));
      return;
    case Kind::as_offered:
    case Kind::converted:
      break;
  }
  request->attempts = 1;
  request.release()->read();
}

void ClipboardImageReader::on_data(GtkClipboard*, GtkSelectionData* data, gpointer user_data) {
  std::unique_ptr<Request> request(static_cast<Request*>(user_data));
  const gint length = gtk_selection_data_get_length(data);
  ClipboardData read;  // none: the owner gave nothing
  if (length > static_cast<gint>(images::kMaxImageBytes)) {
    read.outcome = ClipboardData::Outcome::too_large;
  } else if (length >= 0) {
    read = {ClipboardData::Outcome::read,
            std::string(reinterpret_cast<const char*>(gtk_selection_data_get_data(data)),
                        static_cast<std::size_t>(length))};
  }
  request->take(std::move(read));
}

}  // namespace penvale::shell
