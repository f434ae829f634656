/*
 * Writes drafts as compact JSON three ways: appended to one string, handed over in bounded pieces,
 * or only measured. All three walk kDraftMemberPrefixes and kDraftFields together, so keys, order
 * and byte counts agree. draft_list_json relies on that agreement: it reserves exactly the
 * measured size before writing.
 */
#include <algorithm>
#include <array>

#include "recovery/draft.hpp"

namespace penvale::recovery {
namespace {

// Per draft: the six prefixes (6+8+8+14+12+8 bytes) plus the closing brace, so 57 bytes.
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

// Must stay byte for byte in step with write_draft_list_json: n drafts cost two brackets, n-1
// commas, and 57 bytes plus each field's quoted size per draft.
std::size_t draft_list_json_size(std::span<const Draft> drafts) {
  std::size_t size = 2;                            // brackets
  if (!drafts.empty()) size += drafts.size() - 1;  // commas
  for (const Draft& draft : drafts) {
    size += object_overhead();
    for (auto field : kDraftFields) size += json::quoted_size(draft.*field);
  }
  return size;
}

Status write_draft_list_json_in_pieces(std::span<const Draft> drafts,
                                       const std::function<Status(std::string_view)>& write,
                                       std::size_t piece_bytes) {
  // A size of 0 would make `piece_bytes - 1` below wrap around.
  piece_bytes = std::max<std::size_t>(piece_bytes, 1);
  std::string piece;
  piece.reserve(piece_bytes + 64);
  const auto full = [&] { return piece.size() >= piece_bytes; };
  const auto hand_over = [&] {
    Status written = write(piece);
    piece.clear();
    return written;
  };
  piece += '[';
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    if (i > 0) piece += ',';
    for (std::size_t field = 0; field < kDraftFieldCount; ++field) {
      piece += kDraftMemberPrefixes[field];
      piece += '"';
      std::string_view value = drafts[i].*kDraftFields[field];
      while (!value.empty()) {
        // Room left before the piece is full, never less than 1, so every pass consumes text. With
        // piece_bytes 10: size 7 gives 3, size 12 gives 1.
        const std::size_t room = piece_bytes - std::min(piece.size(), piece_bytes - 1);
        json::append_escaped(piece, value.substr(0, room));
        value.remove_prefix(std::min(room, value.size()));
        if (full())
          if (Status written = hand_over(); !written) return written;
      }
      piece += '"';
    }
    piece += '}';
  }
  piece += ']';
  // Sends the rest, which always holds at least the closing bracket.
  return hand_over();
}

std::string draft_list_json(std::span<const Draft> drafts) {
  std::string out;
  out.reserve(draft_list_json_size(drafts));
  write_draft_list_json(drafts, out);
  return out;
}

}  // namespace penvale::recovery
