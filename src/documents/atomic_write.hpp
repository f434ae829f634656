#pragma once

// The one way the host replaces a file: readers see the old content or the new, never a part.
// Its temporary files are also where the image store writes an image before naming it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"

namespace penvale::documents {

// A file new to `folder`, open for writing, under a random name ".tmp" + six letters or digits.
struct TemporaryFile {
  std::string path;
  platform::File file;
};
// Never opens an existing file. A failure is the system's text at the path tried (see
// `failure_at_path`), or "too many temporary files exist" when every name tried is taken.
Result<TemporaryFile> create_temporary_file(std::string_view folder, unsigned permissions);

// "<text> at path "<path>"", the path in double quotes with each backslash doubled.
Failure failure_at_path(std::string_view text, std::string_view path);

// ".tmp" and six random letters or digits: the name of every temporary file of the host.
std::string temporary_name();

// A file whose last name is gone, held open so that freeing its blocks (tens of milliseconds
// for a large file with online discard, and a journal commit that a folder flush would wait
// for) happens at the last close, on a thread of its own, when this is destroyed.
class ReleasedFile {
 public:
  ReleasedFile() = default;
  ~ReleasedFile();
  ReleasedFile(const ReleasedFile&) = delete;
  ReleasedFile& operator=(const ReleasedFile&) = delete;
  // Takes the descriptor (none when negative), closing one held before.
  void hold(int descriptor);

 private:
  int descriptor_ = -1;
};

// Whose rules a written file's permissions follow.
enum class FileAccess {
  // A user's file: a new one gets 0666 less the umask; a replacing one keeps the mode, owner,
  // group and access ACL of the one it replaces, as far as the process may give them.
  kDocument,
  // The program's own file: private to the user (0600) whatever the umask or the old file.
  kPrivate,
};

// `write_atomically` in its two halves, for a caller that does something between them: the
// new content is written and flushed to a temporary file beside `target` at construction, and
// renamed over the target by `place`. Makes no check of its own on the target and takes no
// lock. On failure the target is untouched and no temporary file is left; an unplaced file is
// removed when this is destroyed.
class StagedWrite {
 public:
  // Hands the pieces of a new content, in order, to the function it is given, and answers its
  // first failure (or one of its own).
  using Pieces = std::function<Status(const std::function<Status(std::string_view)>& write)>;

  StagedWrite(const std::string& target, std::string_view bytes,
              FileAccess access = FileAccess::kDocument);
  // The content as `pieces` gives it, for one that is never held whole: a failure of `pieces`
  // is the failure of writing.
  StagedWrite(const std::string& target, const Pieces& pieces,
              FileAccess access = FileAccess::kDocument);
  ~StagedWrite();
  StagedWrite(const StagedWrite&) = delete;
  StagedWrite& operator=(const StagedWrite&) = delete;

  // Gives the temporary file its permissions, renames it over the target, then flushes the
  // folder; answers the failure of writing, if that failed.
  Status place();

 private:
  // Writes `pieces` when there are any, else `bytes`.
  void stage(const Pieces& pieces, std::string_view bytes);
  void discard();

  Status set_access();

  std::string target_;
  FileAccess access_;
  std::string folder_;
  Result<platform::FileMetadata> replaced_;
  std::optional<TemporaryFile> temporary_;
  Status status_;
};

// Writes `bytes` to a new temporary file beside `target` and renames it over the target.
// Makes no check of its own on the target and takes no lock. On failure the target is
// untouched and no temporary file is left.
Status write_atomically(const std::string& target, std::string_view bytes,
                        FileAccess access = FileAccess::kDocument);

}  // namespace penvale::documents
