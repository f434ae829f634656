#pragma once

// The five document encodings: detection and decoding of a file's bytes, and encoding of a
// text for writing back. GBK is the WHATWG Encoding Standard's gb18030 decoder and gbk
// encoder, from a table generated out of the standard's index (never a system converter).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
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
  std::string text;        // UTF-8, without any byte-order mark, line endings untouched
  std::string_view label;  // one of `labels`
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

// One unit of `collect_utf16_units`: the pair `first`, `second` in the byte order given.
inline char16_t decode_utf16_units(unsigned char first, unsigned char second, bool little_endian) {
  return little_endian ? static_cast<char16_t>(first | second << 8)
                       : static_cast<char16_t>(first << 8 | second);
}

// The text of UTF-16 units, or nothing when a surrogate is unpaired.
std::optional<std::string> utf16_units_to_text(const std::vector<char16_t>& units);

// FF FE (or FE FF), then every UTF-16 unit of `text`, low (or high) byte first.
std::string encode_utf16le(std::string_view text);
std::string encode_utf16be(std::string_view text);

// One character of `encode_utf16le`/`encode_utf16be`: writes its two or four bytes at `out`
// and answers the end of what it wrote.
char* encode_utf16le_next(char32_t code_point, char* out);
char* encode_utf16be_next(char32_t code_point, char* out);

// Steps the codecs share. `next_utf8` reads one character of UTF-8 text and advances `at`;
// an ill-formed sequence reads as U+FFFD (`utf8::encode` is the step the other way).
char32_t next_utf8(const char*& at, const char* end);

// Output of a codec: capacity reserved once for the worst case, filled through a small chunk
// so that only the memory of what is written is ever touched. `room` gives at least
// kStepBytes writable bytes; `commit` takes the end of what was written there.
class ByteSink {
 public:
  static constexpr std::size_t kStepBytes = 16;

  explicit ByteSink(std::size_t capacity) { out_.reserve(capacity); }

  char* room() {
    if (static_cast<std::size_t>(chunk_ + sizeof chunk_ - at_) < kStepBytes) flush();
    return at_;
  }
  // The end of the room that `room` gave: a loop may write several steps before it commits,
  // as long as each starts at least kStepBytes before this.
  char* room_end() { return chunk_ + sizeof chunk_; }
  void commit(char* end) { at_ = end; }

  std::string finish() && {
    flush();
    return std::move(out_);
  }

 private:
  void flush() {
    out_.append(chunk_, static_cast<std::size_t>(at_ - chunk_));
    at_ = chunk_;
  }

  std::string out_;
  char chunk_[16384];
  char* at_ = chunk_;
};

}  // namespace penvale::documents
