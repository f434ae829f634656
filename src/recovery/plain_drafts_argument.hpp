#pragma once

// The arguments of save_recovery as the page sends them, {"drafts":[{...},...]}, written to
// drafts.json without a tree: every string the page sends is already in the form the writer
// gives it (JSON.stringify escapes exactly what the writer escapes, in the same way), so once
// each is checked by the strict lexer its bytes are copied as they are. Anything else in the
// arguments (another key, a repeated or escaped key, a record with members of its own or
// missing ones, a string escaped otherwise) is left to the general decoder, so every answer
// other than success stays that decoder's.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/draft.hpp"

namespace penvale::recovery {

class PlainDraftsArgument {
 public:
  // The list in `arguments`, which must outlive the result; nothing unless the whole text is
  // one object holding only `drafts` with a list the general decoder accepts, every string
  // written as the writer would write it.
  static std::optional<PlainDraftsArgument> read(std::string_view arguments);

  std::size_t count() const { return drafts_.size(); }
  // The exact length of `json()`.
  std::size_t json_size() const { return json_size_; }
  // The JSON array draft_list_json gives for the decoded list.
  std::string json() const;

 private:
  // The inside of each field's string, in record order.
  using Bodies = std::array<std::string_view, kDraftFieldCount>;

  std::vector<Bodies> drafts_;
  std::size_t json_size_ = 0;

  friend class PlainDraftsReader;
};

}  // namespace penvale::recovery
