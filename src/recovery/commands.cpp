#include "recovery/commands.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "common/alongside.hpp"
#include "recovery/drafts_backup.hpp"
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

namespace {

// drafts.json as this process last put it in place, per path: a file still in that state is a
// list this host wrote, so it is known to be well formed without being read again (tens of
// megabytes that would sit in memory beside the new list's texts).
class PlacedDrafts {
 public:
  void remember(const std::string& path) {
    FileStamp stamp;
    const bool found = stamp_of(path, stamp);
    std::lock_guard lock(mutex_);
    if (found)
      placed_[path] = stamp;
    else
      placed_.erase(path);
  }
  bool is_as_placed(const std::string& path, const FileStamp& now) {
    std::lock_guard lock(mutex_);
    const auto found = placed_.find(path);
    return found != placed_.end() && found->second == now;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, FileStamp, std::less<>> placed_;
};

PlacedDrafts& placed_drafts() {
  static PlacedDrafts placed;
  return placed;
}

// From the lock on: back up a well-formed drafts.json and replace it with what `list` writes.
CommandResult replace_drafts_file(Runtime& runtime, const documents::StagedWrite::Pieces& list) {
  std::lock_guard lock(runtime.recovery_lock);
  // Outlives the writes below: the old backup's blocks are freed after the last flush.
  documents::ReleasedFile replaced_backup;
  std::optional<OpenedFile> current;
  if (metadata_exists(runtime.drafts_file)) {
    auto opened = OpenedFile::open(runtime.drafts_file);
    if (!opened) return std::move(opened).failure();
    current.emplace(std::move(*opened));
  }
  // The current file is read and judged while the new list goes to its temporary file: the
  // two take about as long, and only the rename has to wait for the backup.
  Status read;
  bool well_formed = current && placed_drafts().is_as_placed(runtime.drafts_file, current->stamp());
  const auto judge = [&] {
    read = current->read();
    well_formed = read && is_draft_list(current->bytes());
  };
  std::jthread judging;
  if (current && !well_formed) judging = start_alongside(judge);
  documents::StagedWrite staged(runtime.drafts_file, list, documents::FileAccess::kPrivate);
  if (judging.joinable()) judging.join();

  if (current) {
    // Nothing is written when the current file cannot be read: the staged file goes unused.
    if (!read) return read.failure();
    // Only a well-formed list is worth keeping: a broken file must not push out a good backup.
    if (well_formed) {
      Status backed_up = keep_as_backup(runtime.drafts_file, *current,
                                        backup_path(runtime.drafts_file), replaced_backup);
      if (!backed_up) return backed_up.failure();
    }
  }
  Status written = staged.place();
  if (!written) return written.failure();
  placed_drafts().remember(runtime.drafts_file);
  return std::string("null");
}

}  // namespace

CommandResult save_recovery(Runtime& runtime, const std::vector<Draft>& drafts) {
  // The limits touch no file and take no lock, so a refused list leaves both files as they were.
  if (drafts.size() > kMaxDrafts) return fail(messages::kTooManyDrafts);
  if (draft_list_json_size(drafts) > kMaxDraftsJsonBytes) return fail(messages::kDraftsTooLarge);
  // Written as it is encoded, a few megabytes at a time: the texts are not held a second time.
  return replace_drafts_file(
      runtime, [&](const auto& write) { return write_draft_list_json_in_pieces(drafts, write); });
}

CommandResult save_plain_recovery(Runtime& runtime, const PlainDraftsArgument& drafts) {
  if (drafts.count() > kMaxDrafts) return fail(messages::kTooManyDrafts);
  if (drafts.json_size() > kMaxDraftsJsonBytes) return fail(messages::kDraftsTooLarge);
  const std::string json = drafts.json();
  return replace_drafts_file(runtime, [&](const auto& write) { return write(json); });
}

}  // namespace penvale::recovery
