#include "shell/gtk/png_conversion.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>

#include "images/clipboard_image.hpp"
#include "images/messages.hpp"
#include "images/store.hpp"

namespace penvale::shell {
namespace {

void refuse_too_many_pixels(GdkPixbufLoader* loader, gint width, gint height, gpointer refused) {
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <=
      images::kMaxConvertedPixels)
    return;
  *static_cast<bool*>(refused) = true;
  // No size at all stops the decoder before it allocates the pixels (gdk_pixbuf_get_file_info
  // stops it so).
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// The encoder's output, stopped once it is more than the store takes.
struct Encoded {
  std::string bytes;
  bool too_large = false;
};

gboolean append_encoded(const gchar* chunk, gsize size, GError** error, gpointer data) {
  auto& encoded = *static_cast<Encoded*>(data);
  if (size > images::kMaxImageBytes - encoded.bytes.size()) {
    encoded.too_large = true;
    g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY,
                        images::messages::kClipboardImageTooLarge);
    return FALSE;
  }
  encoded.bytes.append(chunk, size);
  return TRUE;
}

}  // namespace

Result<std::string> convert_to_png(std::string_view bytes, const std::string& type) {
  const auto unrecognised = [] { return fail(images::messages::kUnrecognisedFormat); };
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(type.c_str(), nullptr);
  if (loader == nullptr) return unrecognised();
  bool too_many_pixels = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(refuse_too_many_pixels), &too_many_pixels);
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // Closed in any case: it frees what the decoder holds.
  const bool loaded = gdk_pixbuf_loader_close(loader, nullptr) && written;
  GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  Encoded png;
  const bool saved =
      !too_many_pixels && pixbuf != nullptr &&
      gdk_pixbuf_save_to_callback(pixbuf, append_encoded, &png, "png", nullptr, nullptr);
  g_object_unref(loader);
  // The store takes such an image only in one of its own formats.
  if (too_many_pixels) return fail(images::messages::kUnsupportedClipboardImage);
  if (png.too_large) return fail(images::messages::kClipboardImageTooLarge);
  if (!saved) return unrecognised();
  return std::move(png.bytes);
}

}  // namespace penvale::shell
