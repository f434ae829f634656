#pragma once

// The recovery record of one unsaved tab, and its three JSON roads: the compact writer
// (drafts.json and the answer of load_recovery), the strict reader of drafts.json, and the
// decoder of the `drafts` argument of save_recovery.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"

namespace penvale::recovery {

// Six strings stored and answered exactly as the page sent them; the host checks none.
struct Draft {
  std::string id;
  std::string path;
  std::string text;
  std::string saved_text;
  std::string revision;
  std::string mode;

  bool operator==(const Draft&) const = default;
};

// The fields in record order: the member order of the writer and of the array shape.
inline constexpr std::size_t kDraftFieldCount = 6;
inline constexpr std::array<std::string_view, kDraftFieldCount> kDraftFieldNames = {
    "id", "path", "text", "saved_text", "revision", "mode"};
inline constexpr std::array<std::string Draft::*, kDraftFieldCount> kDraftFields = {
    &Draft::id, &Draft::path, &Draft::text, &Draft::saved_text, &Draft::revision, &Draft::mode};

// What the writer puts before each field's value: the brace or comma, the key and the colon.
inline constexpr std::array<std::string_view, kDraftFieldCount> kDraftMemberPrefixes = {
    "{\"id\":", ",\"path\":", ",\"text\":", ",\"saved_text\":", ",\"revision\":", ",\"mode\":"};

// Index of `key` in kDraftFieldNames, or -1 when it names no field (byte for byte).
int draft_field_index(std::string_view key);

// --- Writing: compact UTF-8, members id, path, text, saved_text, revision, mode. ---

// Appends the JSON object of `draft` to `out`.
void serialize_draft(const Draft& draft, std::string& out);
// Appends the JSON array of `drafts` to `out`.
void write_draft_list_json(std::span<const Draft> drafts, std::string& out);
// The exact number of bytes write_draft_list_json appends, found without building them,
// so an oversized list is refused before its buffer exists.
std::size_t draft_list_json_size(std::span<const Draft> drafts);
// The bytes of write_draft_list_json handed to `write` in pieces of about `piece_bytes` (more
// where escapes lengthen a piece), so that a list of large texts is never held twice. Stops at
// the first failure of `write` and answers it.
Status write_draft_list_json_in_pieces(std::span<const Draft> drafts,
                                       const std::function<Status(std::string_view)>& write,
                                       std::size_t piece_bytes = std::size_t{4} << 20);
// A new buffer of exactly the right size holding the JSON array of `drafts`.
std::string draft_list_json(std::span<const Draft> drafts);

// --- Reading drafts.json: strict, all or nothing. ---

// The list of one JSON document: an array whose elements are drafts in object shape (any
// member order, unknown members skipped, each field exactly once, all strings) or array
// shape (exactly six strings). No byte-order mark, nothing but whitespace after the array.
Result<std::vector<Draft>> read_draft_list(std::string_view bytes);
// Whether read_draft_list accepts `bytes`, without keeping the strings.
bool is_draft_list(std::string_view bytes);

// --- The `drafts` argument of save_recovery, already parsed by the bridge. ---

// The list, or the reason it is refused ("invalid type: map, expected a sequence",
// "missing field `saved_text`", ...). Strings are moved out of `value`, never copied.
Result<std::vector<Draft>> drafts_argument_from_json(json::Value&& value);

}  // namespace penvale::recovery
