/*
 * Detects and decodes a document's bytes into UTF-8 text, and encodes text back under the label it
 * was read with. Decoding tries, in order, a UTF-16 byte-order mark, then UTF-8 with or without
 * its mark, then the gb18030 decoder; encoding dispatches on the label. The UTF-16 paths share
 * small steps. next_utf8 reads one character, and encode_utf16_next writes its units through a
 * byte-order writer chosen at compile time. collect_utf16_units and utf16_units_to_text turn bytes
 * back into text. Output is built in a ByteSink whose capacity is reserved for the worst case.
 */
#include "documents/encoding.hpp"

#include <algorithm>

#include "common/utf8.hpp"
#include "documents/gb18030.hpp"
#include "documents/messages.hpp"

namespace penvale::documents {
namespace {

bool starts_with(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// Bytes after a UTF-16 mark, strictly; nothing for an odd count or an unpaired surrogate.
std::optional<std::string> decode_utf16(std::string_view bytes, bool little_endian) {
  // An odd count would leave half a unit, which collect_utf16_units would silently drop.
  if (bytes.size() % 2 != 0) return std::nullopt;
  return utf16_units_to_text(collect_utf16_units(bytes, little_endian));
}

// What a browser does with bytes that are not UTF-8 when GBK is the fallback: a mark still
// picks its decoder, anything else is gb18030. Nothing when any of them would replace a byte.
std::optional<std::string> decode_with_gbk_fallback(std::string_view bytes) {
  // decode_document passes only bytes that are not valid UTF-8, and unmarked bytes starting with a
  // UTF-16 mark never get here, so these mark branches apply only to what follows a leading UTF-8
  // mark.
  if (starts_with(bytes, kUtf8Mark)) {
    const std::string_view rest = bytes.substr(kUtf8Mark.size());
    if (!utf8::is_valid(rest)) return std::nullopt;
    return std::string(rest);
  }
  if (starts_with(bytes, kUtf16LeMark)) return decode_utf16(bytes.substr(2), true);
  if (starts_with(bytes, kUtf16BeMark)) return decode_utf16(bytes.substr(2), false);
  return decode_gb18030(bytes);
}

template <char* (*next)(char32_t, char*)>
std::string encode_utf16(std::string_view text, std::string_view mark) {
  // Each UTF-8 byte gives at most two bytes (ASCII); four-byte characters give four.
  ByteSink sink(mark.size() + 2 * text.size());
  // The mark is copied first; room gives at least kStepBytes bytes, more than either two-byte
  // mark.
  sink.commit(std::copy(mark.begin(), mark.end(), sink.room()));
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    char* o = sink.room();
    // Eight ASCII bytes become sixteen output bytes, exactly the kStepBytes one room guarantees.
    // At least eight bytes must remain so that is_ascii_word reads nothing past the end.
    if (end - at >= 8 && utf8::is_ascii_word(at)) {
      for (int k = 0; k < 8; ++k) o = next(static_cast<unsigned char>(at[k]), o);
      sink.commit(o);
      at += 8;
      continue;
    }
    // Otherwise one character is read: next_utf8 advances `at` by one to four bytes, and an
    // ill-formed sequence still writes U+FFFD as two bytes, inside the two-per-input-byte bound.
    sink.commit(next(next_utf8(at, end), o));
  }
  return std::move(sink).finish();
}

char* write_unit_le(char16_t unit, char* out) {
  // Example: unit 0x20AC is written AC 20 here, and 20 AC by write_unit_be.
  out[0] = static_cast<char>(unit & 0xFF);
  out[1] = static_cast<char>(unit >> 8);
  return out + 2;
}

char* write_unit_be(char16_t unit, char* out) {
  out[0] = static_cast<char>(unit >> 8);
  out[1] = static_cast<char>(unit & 0xFF);
  return out + 2;
}

template <char* (*write_unit)(char16_t, char*)>
char* encode_utf16_next(char32_t code_point, char* out) {
  // A code point below 0x10000 is one unit as it stands; next_utf8 never yields a surrogate, since
  // it rejects ED followed by A0 to BF.
  if (code_point < 0x10000) return write_unit(static_cast<char16_t>(code_point), out);
  // Example: U+1F600 gives offset 0xF600, a high unit of 0xD800 | 0x3D = 0xD83D and a low unit of
  // 0xDC00 | 0x200 = 0xDE00, so four bytes in all.
  const char32_t offset = code_point - 0x10000;
  out = write_unit(static_cast<char16_t>(0xD800 | offset >> 10), out);
  return write_unit(static_cast<char16_t>(0xDC00 | (offset & 0x3FF)), out);
}

}  // namespace

Result<DecodedText> decode_document(std::string bytes) {
  const std::string_view all = bytes;
  // The UTF-16 marks are checked first, so a file starting FF FE or FE FF is never read as UTF-8
  // or GBK.
  if (starts_with(all, kUtf16LeMark) || starts_with(all, kUtf16BeMark)) {
    const bool little_endian = all[0] == '\xFF';
    // `all` includes the two-byte mark, so an odd total means an odd count after it, which is
    // answered as kUtf16Incomplete rather than kUtf16Invalid.
    if (all.size() % 2 != 0) return fail(messages::kUtf16Incomplete);
    std::optional<std::string> text = decode_utf16(all.substr(2), little_endian);
    if (!text) return fail(messages::kUtf16Invalid);
    return DecodedText{std::move(*text), little_endian ? labels::kUtf16Le : labels::kUtf16Be};
  }

  const bool marked = starts_with(all, kUtf8Mark);
  const std::string_view rest = marked ? all.substr(kUtf8Mark.size()) : all;
  // Valid UTF-8 stays in the caller's buffer: only the three mark bytes are erased, so the text is
  // not copied.
  if (utf8::is_valid(rest)) {
    if (marked) bytes.erase(0, kUtf8Mark.size());
    return DecodedText{std::move(bytes), marked ? labels::kUtf8Bom : labels::kUtf8};
  }

  // Bytes that are not UTF-8, after a leading UTF-8 mark if there is one, decode as GBK or fail
  // with kUnknownEncoding.
  std::optional<std::string> text = decode_with_gbk_fallback(rest);
  if (!text) return fail(messages::kUnknownEncoding);
  return DecodedText{std::move(*text), labels::kGbk};
}

Result<std::string> encode_document(std::string_view text, std::string_view label) {
  if (label == labels::kUtf8Bom) {
    std::string out;
    out.reserve(kUtf8Mark.size() + text.size());
    out.append(kUtf8Mark).append(text);
    return out;
  }
  if (label == labels::kUtf16Le) return encode_utf16le(text);
  if (label == labels::kUtf16Be) return encode_utf16be(text);
  if (label == labels::kGbk) {
    std::optional<std::string> out = encode_gbk(text);
    if (!out) return fail(messages::kGbkUnmappable);
    return std::move(*out);
  }
  // kUtf8 and any label outside the five store the text unchanged.
  return std::string(text);
}

std::vector<char16_t> collect_utf16_units(std::string_view bytes, bool little_endian) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The count is size / 2, so a trailing odd byte is dropped; the callers here reject odd counts
  // first.
  std::vector<char16_t> units(bytes.size() / 2);
  // One loop per byte order, so that each is a plain copy loop the compiler can widen.
  const std::size_t count = units.size();
  if (little_endian) {
    for (std::size_t i = 0; i < count; ++i)
      units[i] = decode_utf16_units(p[2 * i], p[2 * i + 1], true);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      units[i] = decode_utf16_units(p[2 * i], p[2 * i + 1], false);
  }
  return units;
}

std::optional<std::string> utf16_units_to_text(const std::vector<char16_t>& units) {
  // A unit gives at most three bytes; a surrogate pair gives four for its two units.
  ByteSink sink(3 * units.size());
  const std::size_t count = units.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Four units below 0x80, checked at once by OR-ing them, are copied as four bytes; i += 3 plus
    // the loop's ++i moves past all four.
    if (i + 4 <= count && (units[i] | units[i + 1] | units[i + 2] | units[i + 3]) < 0x80) {
      char* o = sink.room();
      for (int k = 0; k < 4; ++k) o[k] = static_cast<char>(units[i + k]);
      sink.commit(o + 4);
      i += 3;
      continue;
    }
    const char16_t unit = units[i];
    if (unit < 0x80) {
      char* o = sink.room();
      *o = static_cast<char>(unit);
      sink.commit(o + 1);
      continue;
    }
    // A unit outside D800 to DFFF is a whole character of one to three UTF-8 bytes.
    if (unit < 0xD800 || unit > 0xDFFF) {
      sink.commit(utf8::encode(unit, sink.room()));
      continue;
    }
    // A low surrogate standing first (above DBFF), a high surrogate as the last unit, or a high
    // one not followed by DC00 to DFFF fails the whole text.
    if (unit > 0xDBFF || i + 1 == count) return std::nullopt;
    const char16_t low = units[i + 1];
    if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
    // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and ++i skips the low
    // unit.
    sink.commit(utf8::encode(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), sink.room()));
    ++i;
  }
  return std::move(sink).finish();
}

std::string encode_utf16le(std::string_view text) {
  return encode_utf16<encode_utf16le_next>(text, kUtf16LeMark);
}

std::string encode_utf16be(std::string_view text) {
  return encode_utf16<encode_utf16be_next>(text, kUtf16BeMark);
}

char* encode_utf16le_next(char32_t code_point, char* out) {
  return encode_utf16_next<write_unit_le>(code_point, out);
}

char* encode_utf16be_next(char32_t code_point, char* out) {
  return encode_utf16_next<write_unit_be>(code_point, out);
}

char32_t next_utf8(const char*& at, const char* end) {
  const auto lead = static_cast<unsigned char>(*at++);
  if (lead < 0x80) return lead;
  int need;
  // `lower` and `upper` bound only the first continuation byte; they are reset to 80 to BF after
  // it.
  unsigned char lower = 0x80, upper = 0xBF;
  char32_t code_point;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    code_point = lead & 0x0F;
    // E0 needs at least A0, to exclude overlong forms, and ED at most 9F, to exclude surrogates;
    // likewise F0 needs at least 90 and F4 at most 8F, to stay at or below U+10FFFF.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    // Leads C0, C1, F5 to FF and a stray continuation byte read as U+FFFD, having consumed only
    // that one byte.
    return U'\uFFFD';
  }
  // Example: E2 82 AC gives 2, then 2 << 6 | 0x02 = 0x82, then 0x82 << 6 | 0x2C = 0x20AC.
  for (; need > 0; --need) {
    // A sequence cut off by the end reads as U+FFFD, with the bytes before the end consumed.
    if (at == end) return U'\uFFFD';
    const auto byte = static_cast<unsigned char>(*at);
    if (byte < lower || byte > upper) return U'\uFFFD';  // that byte starts the next character
    code_point = code_point << 6 | (byte & 0x3F);
    lower = 0x80;
    upper = 0xBF;
    ++at;
  }
  return code_point;
}

}  // namespace penvale::documents
