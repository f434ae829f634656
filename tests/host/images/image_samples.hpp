#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penvale::testing {

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// `size` bytes that the store takes for a PNG image; `seed` makes different contents.
inline std::string png_bytes(std::size_t size, char seed = 'a') {
  std::string bytes(kPngSignature.substr(0, std::min(size, kPngSignature.size())));
  for (std::size_t i = bytes.size(); i < size; ++i)
    bytes.push_back(static_cast<char>(seed + static_cast<char>(i % 7)));
  return bytes;
}

}  // namespace penvale::testing
