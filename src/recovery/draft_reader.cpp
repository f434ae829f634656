#include <cstdint>
#include <cstring>
#include <utility>

#include "recovery/draft.hpp"

// drafts.json is read by a scanner of its own rather than the general JSON library: it runs on
// the main thread at every pause in typing over up to 128 MiB, and it must see a field named
// twice (the library's DOM keeps the last one). The scanner finds each string's end and
// length first, so a kept string is allocated once at its size, and a document that is only
// judged allocates nothing.

namespace penvale::recovery {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any byte of `word` is zero (exact as a yes/no answer).
constexpr std::uint64_t has_zero_byte(std::uint64_t word) {
  return (word - kOnes) & ~word & kHighBits;
}

// True when the eight bytes at `p` are all plain string content: ASCII from 0x20 up, not the
// quotation mark and not the reverse solidus.
bool plain_word(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const std::uint64_t non_ascii = word & kHighBits;
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
  const std::uint64_t quote = has_zero_byte(word ^ (kOnes * '"'));
  const std::uint64_t backslash = has_zero_byte(word ^ (kOnes * '\\'));
  return (non_ascii | control | quote | backslash) == 0;
}

// Length of the well-formed UTF-8 sequence of a non-ASCII lead byte at `p`, or 0.
std::size_t utf8_sequence(const unsigned char* p, std::size_t left) {
  const unsigned char lead = p[0];
  std::size_t need;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;  // at most U+10FFFF
  } else {
    return 0;
  }
  if (left <= need) return 0;
  for (std::size_t k = 1; k <= need; ++k) {
    if (p[k] < lower || p[k] > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
  }
  return need + 1;
}

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::size_t utf8_length(std::uint32_t code_point) {
  return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
}

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

class DraftListScanner {
 public:
  DraftListScanner(std::string_view bytes, bool keep)
      : begin_(reinterpret_cast<const unsigned char*>(bytes.data())),
        p_(begin_),
        end_(begin_ + bytes.size()),
        keep_(keep) {}

  // The whole document: one array of drafts, then only whitespace.
  bool document() {
    skip_whitespace();
    if (!consume('[')) return refuse("the document is not an array");
    skip_whitespace();
    if (!consume(']')) {
      for (;;) {
        if (!draft()) return false;
        skip_whitespace();
        if (consume(']')) break;
        if (!consume(',')) return refuse("expected ',' or ']' after a draft");
        skip_whitespace();
      }
    }
    skip_whitespace();
    if (p_ != end_) return refuse("text after the list");
    return true;
  }

  std::vector<Draft>& drafts() { return drafts_; }
  const std::string& reason() const { return reason_; }

 private:
  static constexpr std::uint8_t kAllFields = (1u << kDraftFieldCount) - 1;

  bool refuse(const char* what) {
    reason_ = std::string(what) + " at byte " + std::to_string(p_ - begin_);
    return false;
  }

  bool at(unsigned char c) const { return p_ != end_ && *p_ == c; }
  bool consume(unsigned char c) {
    if (!at(c)) return false;
    ++p_;
    return true;
  }
  void skip_whitespace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool draft() {
    Draft draft;
    if (consume('{')) {
      if (!object_draft(draft)) return false;
    } else if (consume('[')) {
      if (!array_draft(draft)) return false;
    } else {
      return refuse("a draft is neither an object nor an array");
    }
    if (keep_) drafts_.push_back(std::move(draft));
    return true;
  }

  // After '{': members in any order, each field once, unknown members skipped.
  bool object_draft(Draft& draft) {
    std::uint8_t seen = 0;
    skip_whitespace();
    if (!consume('}')) {
      for (;;) {
        if (!at('"')) return refuse("expected a member name");
        if (!string(&key_)) return false;
        skip_whitespace();
        if (!consume(':')) return refuse("expected ':'");
        skip_whitespace();
        const int index = draft_field_index(key_);
        if (index < 0) {
          if (!skip_value()) return false;
        } else {
          const auto bit = static_cast<std::uint8_t>(1u << index);
          if (seen & bit) return refuse("a field named twice");
          seen |= bit;
          if (!at('"')) return refuse("a field that is not a string");
          if (!string(keep_ ? &(draft.*kDraftFields[index]) : nullptr)) return false;
        }
        skip_whitespace();
        if (consume('}')) break;
        if (!consume(',')) return refuse("expected ',' or '}'");
        skip_whitespace();
      }
    }
    if (seen != kAllFields) return refuse("a draft lacks a field");
    return true;
  }

  // After '[': exactly six strings in field order.
  bool array_draft(Draft& draft) {
    std::size_t count = 0;
    skip_whitespace();
    if (!consume(']')) {
      for (;;) {
        if (count == kDraftFieldCount) return refuse("more than six strings");
        if (!at('"')) return refuse("a value that is not a string");
        if (!string(keep_ ? &(draft.*kDraftFields[count]) : nullptr)) return false;
        ++count;
        skip_whitespace();
        if (consume(']')) break;
        if (!consume(',')) return refuse("expected ',' or ']'");
        skip_whitespace();
      }
    }
    if (count != kDraftFieldCount) return refuse("fewer than six strings");
    return true;
  }

  // At '"': checks the string and, when `out` is given, stores its decoded text there.
  bool string(std::string* out) {
    const unsigned char* const start = ++p_;
    std::size_t decoded = 0;
    for (;;) {
      while (end_ - p_ >= 8 && plain_word(p_)) {
        p_ += 8;
        decoded += 8;
      }
      if (p_ == end_) return refuse("an unterminated string");
      const unsigned char c = *p_;
      if (c == '"') break;
      if (c == '\\') {
        std::uint32_t code_point = 0;
        if (!escape(code_point)) return false;
        decoded += utf8_length(code_point);
      } else if (c < 0x20) {
        return refuse("a control character in a string");
      } else if (c < 0x80) {
        ++p_;
        ++decoded;
      } else {
        const std::size_t length = utf8_sequence(p_, static_cast<std::size_t>(end_ - p_));
        if (length == 0) return refuse("ill-formed UTF-8");
        p_ += length;
        decoded += length;
      }
    }
    const unsigned char* const close = p_++;
    if (out != nullptr) decode(start, close, decoded, *out);
    return true;
  }

  // At '\\': one escape, a surrogate pair counting as one; leaves `p_` after it.
  bool escape(std::uint32_t& code_point) {
    if (end_ - p_ < 2) return refuse("an unterminated escape");
    switch (p_[1]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        code_point = 0x20;  // any one-byte character
        p_ += 2;
        return true;
      case 'u':
        break;
      default:
        return refuse("a malformed escape");
    }
    if (!hex4(p_ + 2, code_point)) return refuse("a malformed \\u escape");
    p_ += 6;
    if (code_point >= 0xDC00 && code_point <= 0xDFFF) return refuse("a lone low surrogate");
    if (code_point >= 0xD800 && code_point <= 0xDBFF) {
      std::uint32_t low;
      if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u' || !hex4(p_ + 2, low) || low < 0xDC00 ||
          low > 0xDFFF)
        return refuse("a high surrogate without its low surrogate");
      p_ += 6;
      code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
    }
    return true;
  }

  bool hex4(const unsigned char* p, std::uint32_t& value) const {
    if (end_ - p < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(p[i]);
      if (digit < 0) return false;
      value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // The text of a string already checked: runs copied whole, escapes decoded.
  static void decode(const unsigned char* p, const unsigned char* close, std::size_t size,
                     std::string& out) {
    out.clear();
    out.reserve(size);
    while (p != close) {
      const auto* slash = static_cast<const unsigned char*>(
          std::memchr(p, '\\', static_cast<std::size_t>(close - p)));
      const unsigned char* run_end = slash != nullptr ? slash : close;
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run_end - p));
      p = run_end;
      if (p == close) break;
      const unsigned char kind = p[1];
      p += 2;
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
          out += static_cast<char>(kind);
          continue;  // " \ /
      }
      std::uint32_t code_point = 0;
      for (int i = 0; i < 4; ++i)
        code_point = code_point << 4 | static_cast<std::uint32_t>(hex_value(p[i]));
      p += 4;
      if (code_point >= 0xD800 && code_point <= 0xDBFF) {
        std::uint32_t low = 0;
        for (int i = 2; i < 6; ++i) low = low << 4 | static_cast<std::uint32_t>(hex_value(p[i]));
        p += 6;
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(out, code_point);
    }
  }

  // Any well-formed value, nested to any depth without recursion.
  bool skip_value() {
    std::vector<unsigned char> closers;
    for (;;) {
      // One value starts here.
      if (consume('{')) {
        skip_whitespace();
        if (!consume('}')) {
          closers.push_back('}');
          if (!member_name()) return false;
          continue;
        }
      } else if (consume('[')) {
        skip_whitespace();
        if (!consume(']')) {
          closers.push_back(']');
          continue;
        }
      } else if (at('"')) {
        if (!string(nullptr)) return false;
      } else if (!scalar()) {
        return false;
      }
      // The value ended: close containers until one continues with another value.
      for (;;) {
        if (closers.empty()) return true;
        skip_whitespace();
        if (consume(closers.back())) {
          closers.pop_back();
          continue;
        }
        if (!consume(',')) return refuse("expected ',' or the end of a container");
        skip_whitespace();
        if (closers.back() == '}' && !member_name()) return false;
        break;
      }
    }
  }

  // A member name and its colon inside a skipped object; leaves `p_` at the value.
  bool member_name() {
    if (!at('"')) return refuse("expected a member name");
    if (!string(nullptr)) return false;
    skip_whitespace();
    if (!consume(':')) return refuse("expected ':'");
    skip_whitespace();
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  bool digits() {
    const unsigned char* const first = p_;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return p_ != first;
  }

  // true, false, null or a number by the JSON grammar.
  bool scalar() {
    if (literal("true") || literal("false") || literal("null")) return true;
    consume('-');
    if (!consume('0') && !(p_ != end_ && *p_ >= '1' && *p_ <= '9' && digits()))
      return refuse("expected a value");
    if (consume('.') && !digits()) return refuse("a number without fraction digits");
    if ((consume('e') || consume('E')) && (consume('+') || consume('-') || true) && !digits())
      return refuse("a number without exponent digits");
    return true;
  }

  const unsigned char* const begin_;
  const unsigned char* p_;
  const unsigned char* const end_;
  const bool keep_;
  std::string key_;
  std::vector<Draft> drafts_;
  std::string reason_;
};

}  // namespace

Result<std::vector<Draft>> read_draft_list(std::string_view bytes) {
  DraftListScanner scanner(bytes, /*keep=*/true);
  if (!scanner.document()) return fail(scanner.reason());
  return std::move(scanner.drafts());
}

bool is_draft_list(std::string_view bytes) {
  DraftListScanner scanner(bytes, /*keep=*/false);
  return scanner.document();
}

}  // namespace penvale::recovery
