#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace penvale::images {

// The answer for a stored image.
struct SavedImage {
  std::string path;  // the image file, as the page writes it into the document
  std::uint64_t bytes = 0;
  bool reused = false;  // the same file already existed, nothing was written
};

// {"path":…,"bytes":…,"reused":…}, compact.
std::string saved_image_json(const SavedImage& image);

// The path as the page writes it. POSIX paths already use "/", and "\" is an ordinary
// file-name character here, so the text is kept as it is: rewriting it would name
// another file.
std::string to_forward_slashes(std::string_view path);

}  // namespace penvale::images
