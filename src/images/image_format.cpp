/*
 * Recognises an image format from its leading bytes. Fixed signatures are tested in order, and the
 * answer is the extension used for the stored file's name.
 */
#include "images/image_format.hpp"

namespace penvale::images {
namespace {

bool has_at(std::string_view bytes, std::size_t offset, std::string_view signature) {
  // The length test comes first, so substr never starts past the end and short input simply fails
  // to match.
  return bytes.size() >= offset + signature.size() &&
         bytes.substr(offset, signature.size()) == signature;
}

}  // namespace

std::optional<std::string_view> image_extension(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (has_at(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return "png";
  if (has_at(bytes, 0, "\xff\xd8\xff"sv)) return "jpg";
  if (has_at(bytes, 0, "GIF87a"sv) || has_at(bytes, 0, "GIF89a"sv)) return "gif";
  // The two container formats need one byte past their signatures.
  const bool long_enough = bytes.size() >= 13;
  if (long_enough && has_at(bytes, 0, "RIFF"sv) && has_at(bytes, 8, "WEBP"sv)) return "webp";
  // Only two bytes are tested here, so any input beginning "BM" is classed as bmp.
  if (has_at(bytes, 0, "BM"sv)) return "bmp";
  // These brands are tested at offset 4, after the first four bytes, not at the start.
  if (long_enough && (has_at(bytes, 4, "ftypavif"sv) || has_at(bytes, 4, "ftypavis"sv)))
    return "avif";
  return std::nullopt;
}

}  // namespace penvale::images
