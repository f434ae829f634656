/*
 * Renders a stored image as compact JSON through json::Writer and keeps the path text exactly as
 * given.
 */
#include "images/saved_image.hpp"

#include "common/json.hpp"

namespace penvale::images {

std::string saved_image_json(const SavedImage& image) {
  std::string out;
  out.reserve(128);
  json::Writer(out)
      .begin_object()
      .key("path")
      .string(image.path)
      .key("bytes")
      .number(image.bytes)
      .key("reused")
      .boolean(image.reused)
      .end_object();
  return out;
}

std::string to_forward_slashes(std::string_view path) {
  return std::string(path);
}

}  // namespace penvale::images
