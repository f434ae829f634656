#include <array>
#include <cstdint>
#include <cstring>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// What precedes each field's value: the brace or comma, the key and the colon.
constexpr std::array<std::string_view, kDraftFieldCount> kMemberPrefixes = {
    "{\"id\":", ",\"path\":", ",\"text\":", ",\"saved_text\":", ",\"revision\":", ",\"mode\":"};

constexpr std::size_t object_overhead() {
  std::size_t size = 1;  // closing brace
  for (auto prefix : kMemberPrefixes) size += prefix.size();
  return size;
}

// Bytes each input byte adds when escaped; must agree with json::append_string.
constexpr std::array<unsigned char, 256> make_extra_table() {
  std::array<unsigned char, 256> extra{};
  for (int c = 0; c < 0x20; ++c) extra[c] = 5;  // \u00xx
  for (int c : {'\b', '\t', '\n', '\f', '\r'}) extra[c] = 1;
  extra['"'] = 1;
  extra['\\'] = 1;
  return extra;
}
constexpr auto kEscapeExtra = make_extra_table();

// True when none of the eight bytes at `p` is escaped: no control character, quotation mark
// or reverse solidus (non-ASCII bytes pass unchanged).
bool word_needs_no_escape(const unsigned char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighBits; };
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  const std::uint64_t control = (word - kOnes * 0x20) & ~word & kHighBits;
  return (control | has_zero_byte(word ^ (kOnes * '"')) | has_zero_byte(word ^ (kOnes * '\\'))) ==
         0;
}

std::size_t quoted_size(std::string_view text) {
  std::size_t size = text.size() + 2;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (end - p >= 8) {
    if (word_needs_no_escape(p)) {
      p += 8;
      continue;
    }
    for (int i = 0; i < 8; ++i) size += kEscapeExtra[*p++];
  }
  while (p != end) size += kEscapeExtra[*p++];
  return size;
}

}  // namespace

int draft_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kDraftFieldCount; ++i)
    if (kDraftFieldNames[i] == key) return static_cast<int>(i);
  return -1;
}

void serialize_draft(const Draft& draft, std::string& out) {
  for (std::size_t i = 0; i < kDraftFieldCount; ++i) {
    out += kMemberPrefixes[i];
    json::append_string(out, draft.*kDraftFields[i]);
  }
  out += '}';
}

void write_draft_list_json(std::span<const Draft> drafts, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    if (i > 0) out += ',';
    serialize_draft(drafts[i], out);
  }
  out += ']';
}

std::size_t draft_list_json_size(std::span<const Draft> drafts) {
  std::size_t size = 2;                            // brackets
  if (!drafts.empty()) size += drafts.size() - 1;  // commas
  for (const Draft& draft : drafts) {
    size += object_overhead();
    for (auto field : kDraftFields) size += quoted_size(draft.*field);
  }
  return size;
}

std::string draft_list_json(std::span<const Draft> drafts) {
  std::string out;
  out.reserve(draft_list_json_size(drafts));
  write_draft_list_json(drafts, out);
  return out;
}

}  // namespace penvale::recovery
