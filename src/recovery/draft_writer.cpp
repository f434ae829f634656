#include <array>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

constexpr std::size_t object_overhead() {
  std::size_t size = 1;  // closing brace
  for (auto prefix : kDraftMemberPrefixes) size += prefix.size();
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
    out += kDraftMemberPrefixes[i];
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
    for (auto field : kDraftFields) size += json::quoted_size(draft.*field);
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
