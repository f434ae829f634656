#include "recovery/commands.hpp"

#include <mutex>

#include "documents/atomic_write.hpp"
#include "recovery/drafts_file.hpp"
#include "recovery/messages.hpp"

namespace penvale::recovery {

inline constexpr std::size_t kMaxDrafts = 100;
inline constexpr std::size_t kMaxDraftsJsonBytes = 134'217'728;

CommandResult load_recovery(Runtime& runtime) {
  std::lock_guard lock(runtime.recovery_lock);
  if (!metadata_exists(runtime.drafts_file)) return std::string("[]");
  Result<std::string> bytes = read_whole_file(runtime.drafts_file);
  if (!bytes) return std::move(bytes).failure();
  Result<std::vector<Draft>> drafts = read_draft_list(*bytes);
  // The reader's own words would mean nothing to the user; the file is left for them.
  if (!drafts) return fail(messages::kDraftsUnreadable);
  // Written afresh: the answer has the fixed member order, whatever the file's layout.
  return draft_list_json(*drafts);
}

CommandResult save_recovery(Runtime& runtime, const std::vector<Draft>& drafts) {
  // The limits touch no file and take no lock, so a refused list leaves both files as they were.
  if (drafts.size() > kMaxDrafts) return fail(messages::kTooManyDrafts);
  if (draft_list_json_size(drafts) > kMaxDraftsJsonBytes) return fail(messages::kDraftsTooLarge);
  const std::string buffer = draft_list_json(drafts);

  std::lock_guard lock(runtime.recovery_lock);
  if (metadata_exists(runtime.drafts_file)) {
    Result<std::string> current = read_whole_file(runtime.drafts_file);
    if (!current) return std::move(current).failure();
    // Only a well-formed list is worth keeping: a broken file must not push out a good backup.
    if (is_draft_list(*current)) {
      Status backed_up = documents::write_atomically(backup_path(runtime.drafts_file), *current);
      if (!backed_up) return backed_up.failure();
    }
  }
  Status written = documents::write_atomically(runtime.drafts_file, buffer);
  if (!written) return written.failure();
  return std::string("null");
}

}  // namespace penvale::recovery
