#pragma once

// The five document encodings: detection and decoding of a file's bytes, and encoding of a
// text for writing back. GBK is the WHATWG Encoding Standard's gb18030 decoder and gbk
// encoder, from a table generated out of the standard's index (never a system converter).

#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace penvale::documents {

namespace labels {
inline constexpr std::string_view kUtf8 = "UTF-8";
inline constexpr std::string_view kUtf8Bom = "UTF-8 BOM";
inline constexpr std::string_view kUtf16Le = "UTF-16 LE";
inline constexpr std::string_view kUtf16Be = "UTF-16 BE";
inline constexpr std::string_view kGbk = "GBK/GB18030";
}  // namespace labels

struct DecodedText {
  std::string text;         // UTF-8, without any byte-order mark, line endings untouched
  std::string_view label;   // one of `labels`
};

// Detects the encoding of a document file's whole bytes and decodes them. Takes the bytes by
// value so that a UTF-8 file becomes the text without a copy. Messages: kUtf16Incomplete,
// kUtf16Invalid, kUnknownEncoding.
Result<DecodedText> decode_document(std::string bytes);

// The bytes that store `text` (UTF-8) under `label`; a label outside the five is UTF-8.
// Fails only for GBK with a character the gbk encoder cannot map (kGbkUnmappable).
Result<std::string> encode_document(std::string_view text, std::string_view label);

// Each pair of bytes after a UTF-16 byte-order mark as one 16-bit unit.
std::vector<char16_t> collect_utf16_units(std::string_view bytes, bool little_endian);

}  // namespace penvale::documents
