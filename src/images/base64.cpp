/*
 * Converts between raw bytes and standard Base64 text. Encoding hands whole three-byte groups to
 * OpenSSL's EVP_EncodeBlock, slice by slice. Strict decoding reads one four-character group at a
 * time. Each character is looked up in a 256-entry table built at compile time, and the decoder
 * gives up on the first rule the header forbids.
 */
#include "images/base64.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace penvale::images {
namespace {

// Every entry starts at -1, so '=' and any byte outside the alphabet read as invalid. Then the
// character at alphabet position i gets the value i, e.g. 'A' is 0 and '/' is 63.
constexpr std::array<std::int8_t, 256> make_decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr auto kDecode = make_decode_table();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Four characters per started group of three bytes: 5 bytes give 4 * ((5 + 2) / 3) = 8
  // characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  // EVP_EncodeBlock takes an int length; encode in slices that keep whole groups.
  constexpr std::size_t kSlice = 3 * (1u << 20);
  std::size_t written = 0;
  // kSlice is a multiple of three, so only the final slice can end in a partial group, and padding
  // appears only at the very end.
  for (std::size_t offset = 0; offset < bytes.size(); offset += kSlice) {
    const std::size_t length = std::min(kSlice, bytes.size() - offset);
    written += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + written),
        reinterpret_cast<const unsigned char*>(bytes.data() + offset), static_cast<int>(length)));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    int padding = 0;
    if (last) {
      // Only the last group is checked for padding; an '=' anywhere else hits -1 in the table and
      // fails. "A=B=" also fails, because its third '=' is looked up.
      if (text[group + 3] == '=') padding = text[group + 2] == '=' ? 2 : 1;
    }
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      bits <<= 6;
      // Padded positions still shift, which keeps the 24-bit layout fixed: "QQ==" gives 0x410000,
      // whose low 16 bits are zero, and decodes to one byte 0x41.
      if (i >= 4 - padding) continue;
      const std::int8_t value = kDecode[static_cast<unsigned char>(text[group + i])];
      if (value < 0) return std::nullopt;
      bits |= static_cast<std::uint32_t>(value);
    }
    // The bits that fall outside the decoded bytes must be zero.
    if (padding == 2 && (bits & 0xFFFF) != 0) return std::nullopt;
    if (padding == 1 && (bits & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<char>(bits >> 16));
    if (padding < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

}  // namespace penvale::images
