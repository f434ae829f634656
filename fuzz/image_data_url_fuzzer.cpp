// Inline image addresses and strict Base64: decoding never faults, never answers more bytes
// than the limit, and strict Base64 accepts exactly the texts its own encoder writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "images/base64.hpp"
#include "images/inline_image.hpp"

using namespace penvale::images;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the limit: small ones reach the refusal, the last one is the real cap.
  const std::uint64_t limits[] = {0, 1, 2, 3, 4, 7, 64, 20'971'520};
  const std::uint64_t limit = limits[data[0] % 8];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  if (is_inline_image(input)) FUZZ_CHECK(input.starts_with("data:image/"));
  auto image = decode_inline_image(input, limit);
  // Callers ask only for inline addresses; any text must still be safe to decode.
  if (image) FUZZ_CHECK(image->size() <= limit);

  if (auto bytes = base64_decode_strict(input)) {
    FUZZ_CHECK(base64_encode(*bytes) == input);
  }
  const std::string encoded = base64_encode(input);
  auto back = base64_decode_strict(encoded);
  FUZZ_CHECK(back.has_value());
  FUZZ_CHECK(*back == input);
  return 0;
}
