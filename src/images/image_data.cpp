/*
 * Turns an image file into a data address. The media type comes from the name's extension; the
 * file is then checked, opened as that same regular file, read under a cap and Base64-encoded.
 * Size is checked at metadata, open and read, since the file can change in between.
 */
#include "images/image_data.hpp"

#include <array>
#include <utility>

#include "common/utf8.hpp"
#include "documents/path_rules.hpp"
#include "images/base64.hpp"
#include "images/messages.hpp"
#include "images/store.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"

namespace penvale::images {

std::optional<std::string_view> media_type_of(std::string_view path) {
  // With no '/', rfind gives npos and npos + 1 wraps to 0, so the whole path is the name:
  // "/a/b.PNG" gives "b.PNG".
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t point = name.rfind('.');
  // No point, a hidden name's only point, or a name that ends in one: no extension.
  if (point == std::string_view::npos || point == 0) return std::nullopt;
  const std::string_view extension = name.substr(point + 1);
  // This also catches a name ending in a point, such as "b.", whose extension is empty.
  if (extension.empty() || !utf8::is_valid(extension)) return std::nullopt;
  // Only ASCII letters are lowered, so "PNG" and "Png" both become "png"; any other byte stays and
  // never matches.
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kTypes = {{
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"bmp", "image/bmp"},
      {"avif", "image/avif"},
  }};
  for (const auto& [known, type] : kTypes)
    if (lower == known) return type;
  return std::nullopt;
}

Result<std::string> image_data_url(const std::string& path) {
  if (documents::has_nul_byte(path)) return fail(messages::kNulInImagePath);
  if (!path.starts_with('/')) return fail(messages::kInvalidImagePath);
  const std::optional<std::string_view> type = media_type_of(path);
  if (!type) return fail(messages::kUnsupportedImageType);
  // The metadata gives the size for an early refusal and is handed to open_regular_file to tie the
  // open to this file.
  Result<platform::FileMetadata> found = platform::file_metadata(path);
  if (!found) return std::move(found).failure();
  if (found->size > kMaxImageBytes) return fail(messages::kImageTooLarge);
  // That same regular file only, opened without waiting: a FIFO named like an image must not
  // hang.
  Result<platform::File> file = platform::open_regular_file(path, *found);
  if (!file) return std::move(file).failure();
  if (file->size() > kMaxImageBytes) return fail(messages::kImageTooLarge);
  // Reading one byte past the cap reveals a file that grew: a cap of N yields N + 1 bytes.
  Result<std::string> bytes = file->read_up_to(kMaxImageBytes + 1);
  if (!bytes) return std::move(bytes).failure();
  // It grew after the size was read.
  if (bytes->size() > kMaxImageBytes) return fail(messages::kImageTooLarge);
  // For example, "/x/a.gif" gives "data:image/gif;base64," followed by the encoded bytes.
  return "data:" + std::string(*type) + ";base64," + base64_encode(*bytes);
}

}  // namespace penvale::images
