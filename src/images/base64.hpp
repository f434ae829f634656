#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace penvale::images {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);

// Strict standard Base64: a multiple of four characters, "=" only as the padding of the last
// group, zero leftover bits, no other character. Nothing on any violation.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace penvale::images
