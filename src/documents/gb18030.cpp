#include "documents/gb18030.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "common/utf8.hpp"
#include "documents/encoding.hpp"
#include "documents/gb18030_index.hpp"

namespace penvale::documents {
namespace {

constexpr std::uint16_t kNoPointer = 0xFFFF;

// Code point -> first pointer of the index (U+3000 has two; the lower one is the encoding),
// built on first use.
const std::uint16_t* pointer_of_code_point() {
  static const std::unique_ptr<std::uint16_t[]> table = [] {
    auto built = std::make_unique<std::uint16_t[]>(0x10000);
    std::fill_n(built.get(), 0x10000, kNoPointer);
    for (std::uint16_t pointer = gb18030::kIndexSize; pointer-- > 0;) {
      built[gb18030::kIndex[pointer]] = pointer;
    }
    return built;
  }();
  return table.get();
}

// How many of the eight bytes at `p` lead as ASCII (the whole word counts eight).
inline std::size_t ascii_prefix_length(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const std::uint64_t high = word & 0x8080808080808080ULL;
  if (high == 0) return 8;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<std::size_t>(std::countr_zero(high)) / 8;
  else
    return static_cast<std::size_t>(std::countl_zero(high)) / 8;
}

// A character of the two-byte table (U+0080 to U+FFFF, never a surrogate) as UTF-8; written
// here rather than through utf8::encode because nearly every character of a GBK text passes.
inline char* put_bmp(char32_t code_point, char* out) {
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | code_point >> 6);
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return out + 2;
  }
  out[0] = static_cast<char>(0xE0 | code_point >> 12);
  out[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
  return out + 3;
}

}  // namespace

std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
  if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
  if (pointer == 7457) return U'\uE7C7';
  const gb18030::Range* after = std::upper_bound(
      gb18030::kRanges, gb18030::kRanges + gb18030::kRangeCount, pointer,
      [](std::uint32_t p, const gb18030::Range& range) { return p < range.pointer; });
  const gb18030::Range& range = after[-1];  // the first range starts at pointer 0
  return static_cast<char32_t>(range.code_point + pointer - range.pointer);
}

std::optional<std::string> decode_gb18030(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  // A two-byte sequence gives at most three bytes, so one and a half times the input holds
  // every text but one with many 0x80 bytes (three bytes each), for which the sink grows.
  // No counting pass: the output is sized by a bound, and only what is written is touched.
  ByteSink sink(bytes.size() + bytes.size() / 2);

  while (p < end) {
    char* o = sink.room();
    // Every step below writes at most eight bytes (an ASCII word) from `o`.
    char* const last_step = sink.room_end() - ByteSink::kStepBytes;
    while (p < end && o <= last_step) {
      const unsigned lead = *p;
      if (lead < 0x80) {
        if (end - p < 8) {
          *o++ = static_cast<char>(lead);
          ++p;
          continue;
        }
        // Copy the whole word, keep only its leading ASCII bytes (at least this one).
        std::memcpy(o, p, 8);
        const std::size_t run = ascii_prefix_length(p);
        o += run;
        p += run;
        continue;
      }
      if (lead == 0x80) {
        o = put_bmp(U'\u20AC', o);
        ++p;
        continue;
      }
      if (lead == 0xFF || end - p < 2) return std::nullopt;
      const unsigned second = p[1];
      if (second >= 0x40 && second <= 0xFE && second != 0x7F) {
        const unsigned pointer = (lead - 0x81) * 190 + second - (second < 0x7F ? 0x40 : 0x41);
        o = put_bmp(gb18030::kIndex[pointer], o);  // every pointer has a code point
        p += 2;
        continue;
      }
      if (second < 0x30 || second > 0x39 || end - p < 4) return std::nullopt;
      const unsigned third = p[2], fourth = p[3];
      if (third < 0x81 || third > 0xFE || fourth < 0x30 || fourth > 0x39) return std::nullopt;
      const std::uint32_t pointer =
          (((lead - 0x81) * 10 + second - 0x30) * 126 + third - 0x81) * 10 + fourth - 0x30;
      const std::optional<char32_t> code_point = gb18030_ranges_code_point(pointer);
      if (!code_point) return std::nullopt;
      o = utf8::encode(*code_point, o);
      p += 4;
    }
    sink.commit(o);
  }
  return std::move(sink).finish();
}

std::optional<std::string> encode_gbk(std::string_view text) {
  const std::uint16_t* pointers = pointer_of_code_point();
  // Every character takes at most as many bytes in gbk as in UTF-8.
  ByteSink sink(text.size());
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    char* o = sink.room();
    if (end - at >= 8 && utf8::is_ascii_word(at)) {
      std::memcpy(o, at, 8);
      sink.commit(o + 8);
      at += 8;
      continue;
    }
    if (static_cast<unsigned char>(*at) < 0x80) {
      *o = *at++;
      sink.commit(o + 1);
      continue;
    }
    const char32_t code_point = next_utf8(at, end);
    if (code_point == U'\u20AC') {
      *o = static_cast<char>(0x80);
      sink.commit(o + 1);
      continue;
    }
    // U+E5E5 is refused although no index entry maps it: its old byte pair now reads U+3000.
    if (code_point == U'\uE5E5' || code_point > 0xFFFF) return std::nullopt;
    // Only what the index holds gets two bytes. The private-use characters that once owned
    // pairs like A6 D9 (U+E78D and 17 others) are refused: written as those pairs they would
    // read back as the characters that own them now (U+FE10 ...), changing the text unseen.
    const std::uint16_t pointer = pointers[code_point];
    if (pointer == kNoPointer) return std::nullopt;
    const unsigned trail = pointer % 190;
    o[0] = static_cast<char>(pointer / 190 + 0x81);
    o[1] = static_cast<char>(trail + (trail < 0x3F ? 0x40 : 0x41));
    sink.commit(o + 2);
  }
  return std::move(sink).finish();
}

}  // namespace penvale::documents
