#include <cstdint>
#include <cstring>
#include <utility>

#include "common/json_scan.hpp"
#include "recovery/draft.hpp"

// drafts.json is read by a scanner of its own rather than the general JSON library: it runs on
// the main thread at every pause in typing over up to 128 MiB, and it must see a field named
// twice (the library's DOM keeps the last one). Strings and numbers are lexed by the host's
// shared JSON pieces (common/json_scan.hpp), which find each string's end and decoded length
// first, so a kept string is allocated once at its size, and a document that is only judged
// allocates nothing.

namespace penvale::recovery {
namespace {

class DraftListScanner {
 public:
  DraftListScanner(std::string_view bytes, bool keep)
      : text_(bytes),
        begin_(reinterpret_cast<const unsigned char*>(bytes.data())),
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
    while (p_ != end_ && json::is_whitespace(static_cast<char>(*p_))) ++p_;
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
    const std::size_t body = offset() + 1;
    const json::StringScan scan = json::scan_string(text_, body);
    p_ = begin_ + scan.end;
    if (scan.fault != nullptr) return refuse(scan.fault);
    ++p_;
    if (out != nullptr) {
      out->clear();
      out->reserve(scan.decoded_size);
      json::append_unescaped(*out, text_.substr(body, scan.end - body));
    }
    return true;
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

  // true, false, null or a number by the JSON grammar.
  bool scalar() {
    if (literal("true") || literal("false") || literal("null")) return true;
    const json::NumberScan scan = json::scan_number(text_, offset());
    p_ = begin_ + scan.end;
    if (scan.fault != nullptr) return refuse(scan.fault);
    return true;
  }

  std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }

  const std::string_view text_;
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
