#pragma once

// GBK as browsers read and write it: the WHATWG gb18030 decoder (one-, two- and four-byte
// sequences) and gbk encoder (one and two bytes only).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace penvale::documents {

// The text of `bytes`, or nothing when any sequence is malformed or has no code point (a
// decoder that would have to put in a replacement character refuses instead).
std::optional<std::string> decode_gb18030(std::string_view bytes);

// The gbk bytes of UTF-8 `text`, or nothing when a character has no one- or two-byte form.
std::optional<std::string> encode_gbk(std::string_view text);

// The code point of a four-byte pointer, or nothing for a pointer outside the ranges.
std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer);

}  // namespace penvale::documents
