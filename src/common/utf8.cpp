/*
 * Checks, repairs and writes UTF-8. `sequence_length` checks one multi-byte sequence against the
 * byte ranges of well-formed UTF-8 and reports how many of its bytes formed a valid prefix.
 * `is_valid` skips ASCII eight bytes at a time and fails at the first bad sequence. `lossy` copies
 * valid sequences and replaces each maximal bad prefix with U+FFFD.
 */
#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace penvale::utf8 {
namespace {

// Length of the well-formed sequence at `i`, or 0 when it is ill-formed; `valid_prefix`
// receives how many of its bytes form a maximal valid prefix (for replacement).
std::size_t sequence_length(const unsigned char* p, std::size_t left, std::size_t& valid_prefix) {
  const unsigned char lead = p[0];
  std::size_t need;
  unsigned char lower = 0x80, upper = 0xBF;
  // C0 and C1 could only start overlong two-byte forms and F5 to FF go past U+10FFFF, so those
  // leads and any lone continuation byte fall to the else branch.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    // Narrowing the second byte's range refuses overlong forms after E0 and F0, surrogates after
    // ED, and code points past U+10FFFF after F4; later bytes get the full 80 to BF range again.
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    valid_prefix = 1;
    return 0;
  }
  valid_prefix = 1;
  for (std::size_t k = 1; k <= need; ++k) {
    // k >= left means the text ends inside the sequence; valid_prefix then covers the lead and the
    // continuation bytes seen so far.
    if (k >= left) return 0;
    const unsigned char c = p[k];
    if (c < lower || c > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    ++valid_prefix;
  }
  return need + 1;
}

}  // namespace

bool is_valid(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && is_ascii_word(bytes.data() + i)) {
      i += 8;
      continue;
    }
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    std::size_t prefix;
    const std::size_t len = sequence_length(p + i, n - i, prefix);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  // Valid input is copied as is, so the byte-by-byte loop below runs only when something must be
  // replaced.
  if (is_valid(bytes)) return std::string(bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve(n + 8);
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i++]);
      continue;
    }
    std::size_t prefix;
    const std::size_t len = sequence_length(p + i, n - i, prefix);
    if (len != 0) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // For example E2 82 followed by 'A' is one ill-formed prefix of two bytes: one U+FFFD is
      // written, then 'A' is read on its own.
      i += prefix;
    }
  }
  return out;
}

char* encode(char32_t code_point, char* out) {
  if (code_point < 0x80) {
    *out++ = static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out++ = static_cast<char>(0xC0 | code_point >> 6);
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out++ = static_cast<char>(0xE0 | code_point >> 12);
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | code_point >> 18);
    *out++ = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (code_point & 0x3F));
  }
  return out;
}

}  // namespace penvale::utf8
