#pragma once

// The atomic replacement of drafts.json cut in two: the new content is written and flushed to
// a temporary file first, while the current file is still being judged for the backup, and
// only put in place once the backup exists. Same files, modes and failure texts as
// documents::write_atomically; only the moment of the rename is the caller's.

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "documents/atomic_write.hpp"
#include "platform/file_identity.hpp"

namespace penvale::recovery {

class StagedWrite {
 public:
  // Writes `bytes` to a new temporary file beside `target` and flushes it. On failure nothing
  // is left behind and `place` answers the failure.
  StagedWrite(const std::string& target, std::string_view bytes);
  // Removes the temporary file unless it was placed.
  ~StagedWrite();
  StagedWrite(const StagedWrite&) = delete;
  StagedWrite& operator=(const StagedWrite&) = delete;

  // Renames the temporary file over the target (its old mode kept), then flushes the folder.
  Status place();

 private:
  void discard();

  std::string target_;
  std::string folder_;
  Result<platform::FileMetadata> replaced_;
  std::optional<documents::TemporaryFile> temporary_;
  Status status_;
};

}  // namespace penvale::recovery
