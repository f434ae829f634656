#include "recovery/plain_drafts_argument.hpp"

#include <cstdint>
#include <cstring>

#include "common/json_scan.hpp"

namespace penvale::recovery {
namespace {

// Whether a string body that the lexer accepted holds only the escapes the writer makes:
// \" \\ \b \f \n \r \t, and \u00 with two lowercase hex digits for the other control bytes.
bool written_as_the_writer_would(std::string_view body) {
  for (std::size_t at = body.find('\\'); at != std::string_view::npos; at = body.find('\\', at)) {
    switch (body[at + 1]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        at += 2;
        continue;
      case 'u':
        break;
      default:
        return false;  // \/
    }
    const char high = body[at + 4];
    const char low = body[at + 5];
    if (body[at + 2] != '0' || body[at + 3] != '0' || (high != '0' && high != '1')) return false;
    const bool hex = (low >= '0' && low <= '9') || (low >= 'a' && low <= 'f');
    if (!hex) return false;
    const int value = (high - '0') * 16 + (low <= '9' ? low - '0' : low - 'a' + 10);
    // These five have short escapes of their own.
    if (value == '\b' || value == '\t' || value == '\n' || value == '\f' || value == '\r')
      return false;
    at += 6;
  }
  return true;
}

// The bytes of one object besides its six strings: keys, colons, commas and braces.
constexpr std::size_t object_size() {
  std::size_t size = 1;  // closing brace
  for (std::string_view prefix : kDraftMemberPrefixes) size += prefix.size();
  return size;
}
constexpr std::size_t kObjectSize = object_size();

}  // namespace

class PlainDraftsReader {
 public:
  explicit PlainDraftsReader(std::string_view text) : text_(text) {}

  bool read(PlainDraftsArgument& out) {
    skip_whitespace();
    if (!consume('{')) return false;
    skip_whitespace();
    std::string_view key;
    if (!plain_string(key) || key != "drafts") return false;
    skip_whitespace();
    if (!consume(':')) return false;
    skip_whitespace();
    if (!consume('[')) return false;
    skip_whitespace();
    // Brackets; commas follow.
    std::size_t size = 2;
    if (!consume(']')) {
      for (;;) {
        PlainDraftsArgument::Bodies bodies;
        if (consume('{')) {
          if (!object_draft(bodies)) return false;
        } else if (consume('[')) {
          if (!array_draft(bodies)) return false;
        } else {
          return false;
        }
        size += kObjectSize;
        for (std::string_view body : bodies) size += body.size() + 2;
        out.drafts_.push_back(bodies);
        skip_whitespace();
        if (consume(']')) break;
        if (!consume(',')) return false;
        ++size;
        skip_whitespace();
      }
    }
    skip_whitespace();
    if (!consume('}')) return false;
    skip_whitespace();
    out.json_size_ = size;
    return at_ == text_.size();
  }

 private:
  void skip_whitespace() {
    while (at_ < text_.size() && json::is_whitespace(text_[at_])) ++at_;
  }
  bool consume(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // A string the strict lexer accepts; `body` is its inside.
  bool string(std::string_view& body) {
    if (!consume('"')) return false;
    const json::StringScan scan = json::scan_string(text_, at_);
    if (scan.fault != nullptr) return false;
    body = text_.substr(at_, scan.end - at_);
    at_ = scan.end + 1;
    return true;
  }
  // A key: a string without escapes, so that its bytes are its name.
  bool plain_string(std::string_view& body) {
    return string(body) && body.find('\\') == std::string_view::npos;
  }
  bool value(std::string_view& body) { return string(body) && written_as_the_writer_would(body); }

  // After '{': the six fields, each once, in any order, and nothing else.
  bool object_draft(PlainDraftsArgument::Bodies& bodies) {
    std::uint8_t seen = 0;
    for (std::size_t member = 0; member < kDraftFieldCount; ++member) {
      skip_whitespace();
      if (member > 0) {
        if (!consume(',')) return false;
        skip_whitespace();
      }
      std::string_view key;
      if (!plain_string(key)) return false;
      const int index = draft_field_index(key);
      if (index < 0 || (seen & (1u << index)) != 0) return false;
      seen = static_cast<std::uint8_t>(seen | (1u << index));
      skip_whitespace();
      if (!consume(':')) return false;
      skip_whitespace();
      if (!value(bodies[static_cast<std::size_t>(index)])) return false;
    }
    skip_whitespace();
    return consume('}');
  }

  // After '[': exactly six strings in field order.
  bool array_draft(PlainDraftsArgument::Bodies& bodies) {
    for (std::size_t i = 0; i < kDraftFieldCount; ++i) {
      skip_whitespace();
      if (i > 0) {
        if (!consume(',')) return false;
        skip_whitespace();
      }
      if (!value(bodies[i])) return false;
    }
    skip_whitespace();
    return consume(']');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::optional<PlainDraftsArgument> PlainDraftsArgument::read(std::string_view arguments) {
  PlainDraftsArgument argument;
  // Only the first hundred or so are ever written; more are refused by count anyway.
  argument.drafts_.reserve(16);
  if (!PlainDraftsReader(arguments).read(argument)) return std::nullopt;
  return argument;
}

std::string PlainDraftsArgument::json() const {
  std::string out;
  out.reserve(json_size_);
  out += '[';
  for (std::size_t d = 0; d < drafts_.size(); ++d) {
    if (d > 0) out += ',';
    for (std::size_t i = 0; i < kDraftFieldCount; ++i) {
      out += kDraftMemberPrefixes[i];
      out += '"';
      out += drafts_[d][i];
      out += '"';
    }
    out += '}';
  }
  out += ']';
  return out;
}

}  // namespace penvale::recovery
