/*
 * Decodes inline "data:image/...;base64," addresses. The header is everything before the first
 * comma and must end in ";base64". The payload's length is bounded before strict decoding, and the
 * decoded size is then held to the caller's limit.
 */
#include "images/inline_image.hpp"

#include "images/base64.hpp"
#include "images/messages.hpp"

namespace penvale::images {
namespace {

// The payload must stay below 0x1C00001 bytes: enough Base64 for 21 MiB of image.
constexpr std::size_t kPayloadBound = 29'360'129;

}  // namespace

bool is_inline_image(std::string_view url) {
  return url.starts_with("data:image/");
}

Result<std::string> decode_inline_image(std::string_view url, std::uint64_t limit) {
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return fail(messages::kInlineWithoutComma);
  const std::string_view header = url.substr(0, comma);
  const std::string_view payload = url.substr(comma + 1);
  // Checking length before decoding avoids allocating for an oversized payload;
  // "data:image/png,abc" fails because its header lacks ";base64".
  if (payload.size() >= kPayloadBound || !header.ends_with(";base64"))
    return fail(messages::kInlineBadHeaderOrSize);
  std::optional<std::string> bytes = base64_decode_strict(payload);
  if (!bytes) return fail(messages::kInlineUndecodable);
  // The limit applies to decoded bytes, not to the Base64 text.
  if (bytes->size() > limit) return fail(messages::kOverFetchLimit);
  return std::move(*bytes);
}

}  // namespace penvale::images
