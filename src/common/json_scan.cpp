/*
 * Lexes strict JSON strings and numbers. `plain_run_length` finds how far a text can be taken as
 * it is, eight bytes at a time on little-endian targets and with a byte table for the tail.
 * `scan_string` uses it to check a string body's raw runs as UTF-8 and its escapes, counting the
 * decoded size. `append_unescaped` then decodes a body that `scan_string` accepted, relying on
 * that check rather than repeating it. `scan_number` checks only the grammar, recording whether
 * the number is whole and the sign of its exponent.
 */
#include "common/json_scan.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/utf8.hpp"

namespace penvale::json {
namespace {

constexpr std::array<bool, 256> make_escape_table() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}
constexpr auto kNeedsEscape = make_escape_table();

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each zero byte of `word`. A borrow can mark a byte above a true zero byte,
// never below one, so the lowest mark is exact.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  // Subtracting 1 from a zero byte borrows into its high bit; & ~word drops bytes whose own high
  // bit was already set, such as 0x80, which would otherwise be marked too.
  return (word - kOnes) & ~word & kHighBits;
}

// Marks for the bytes of `word` that end a plain run; the lowest one is the first such byte.
constexpr std::uint64_t run_enders(std::uint64_t word) {
  // Subtracting 0x20 sets the high bit of each byte below 0x20, and ~word masks out bytes at or
  // above 0x80. XOR with a repeated byte turns that byte into zero, so zero_bytes finds quotes and
  // backslashes. Each of the three parts marks spuriously only above its own true mark, so the
  // lowest mark of their OR is still the first ender.
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
  return control | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `at` as a number, or -1.
int hex4(std::string_view text, std::size_t at) {
  if (text.size() - at < 4) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(int unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(int unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t pair_code_point(int high, int low) {
  // For example D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
         (static_cast<char32_t>(low) - 0xDC00);
}

void append_code_point(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, utf8::encode(cp, bytes));
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::size_t plain_run_length(std::string_view text) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n - i >= 8; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      // The mark for byte k is bit 8k+7, so countr_zero / 8 gives k; on little-endian, byte k in
      // memory is byte k of the loaded word.
      if (const std::uint64_t marks = run_enders(word); marks != 0)
        return i + static_cast<std::size_t>(std::countr_zero(marks)) / 8;
    }
  }
  while (i < n && !kNeedsEscape[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

StringScan scan_string(std::string_view text, std::size_t at) {
  StringScan scan;
  const auto refuse = [&](std::size_t where, const char* fault) {
    scan.end = where;
    scan.fault = fault;
    return scan;
  };
  for (;;) {
    const std::size_t run = plain_run_length(text.substr(at));
    // A run ends at an ASCII byte, so it never cuts a well-formed character in two.
    if (!utf8::is_valid(text.substr(at, run))) return refuse(at, "ill-formed UTF-8");
    at += run;
    // Raw bytes decode to themselves, so the run adds to the size byte for byte.
    scan.decoded_size += run;
    if (at == text.size()) return refuse(at, "an unterminated string");
    if (text[at] == '"') {
      scan.end = at;
      return scan;
    }
    // A run stops only at a quote, a backslash or a byte below 0x20, so anything else here is a
    // raw control byte.
    if (text[at] != '\\') return refuse(at, "a control character in a string");

    if (text.size() - at < 2) return refuse(at, "an unterminated escape");
    switch (text[at + 1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        at += 2;
        scan.decoded_size += 1;
        continue;
      case 'u':
        break;
      default:
        return refuse(at, "a malformed escape");
    }
    const int unit = hex4(text, at + 2);
    if (unit < 0) return refuse(at, "a malformed \\u escape");
    if (is_low_surrogate(unit)) return refuse(at, "a lone low surrogate");
    if (is_high_surrogate(unit)) {
      // substr clips at the end, so a text too short for a second escape fails the comparison
      // before hex4 is reached; hex4 answers -1 for bad digits, which is not a low surrogate.
      const bool paired = text.substr(at + 6, 2) == "\\u" && is_low_surrogate(hex4(text, at + 8));
      if (!paired) return refuse(at, "a high surrogate without its low surrogate");
      at += 12;
      scan.decoded_size += 4;
      continue;
    }
    at += 6;
    scan.decoded_size += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
  }
}

void append_unescaped(std::string& out, std::string_view body) {
  while (!body.empty()) {
    const std::size_t slash = body.find('\\');
    out.append(body.substr(0, slash));
    if (slash == std::string_view::npos) return;
    const char kind = body[slash + 1];
    body.remove_prefix(slash + 2);
    switch (kind) {
      case 'b':
        out += '\b';
        continue;
      case 'f':
        out += '\f';
        continue;
      case 'n':
        out += '\n';
        continue;
      case 'r':
        out += '\r';
        continue;
      case 't':
        out += '\t';
        continue;
      case 'u':
        break;
      default:
        out += kind;  // " \ /
        continue;
    }
    const int unit = hex4(body, 0);
    body.remove_prefix(4);
    if (is_high_surrogate(unit)) {
      append_code_point(out, pair_code_point(unit, hex4(body, 2)));
      body.remove_prefix(6);
    } else {
      append_code_point(out, static_cast<char32_t>(unit));
    }
  }
}

NumberScan scan_number(std::string_view text, std::size_t at) {
  NumberScan scan;
  const auto digits = [&] {
    const std::size_t first = at;
    while (at < text.size() && is_digit(text[at])) ++at;
    return at != first;
  };
  const auto next_is = [&](char c) { return at < text.size() && text[at] == c; };
  const auto refuse = [&](const char* fault) {
    scan.end = at;
    scan.fault = fault;
    return scan;
  };

  if (next_is('-')) ++at;
  if (next_is('0')) {
    ++at;
  } else if (!digits()) {
    return refuse("expected a value");
  }
  if (next_is('.')) {
    scan.whole = false;
    ++at;
    if (!digits()) return refuse("a number without fraction digits");
  }
  if (next_is('e') || next_is('E')) {
    scan.whole = false;
    ++at;
    if (next_is('+') || next_is('-')) scan.negative_exponent = text[at++] == '-';
    if (!digits()) return refuse("a number without exponent digits");
  }
  scan.end = at;
  return scan;
}

}  // namespace penvale::json
