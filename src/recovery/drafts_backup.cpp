#include "recovery/drafts_backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "documents/atomic_write.hpp"
#include "documents/path_rules.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"

namespace penvale::recovery {
namespace {

constexpr int kMaxTemporaryNames = 65536;

// A second name in `folder` for the file `path` names, or nothing when no link can be made.
std::optional<std::string> link_beside(const std::string& path, std::string_view folder) {
  for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
    std::string link = documents::join_path(folder, documents::temporary_name());
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return link;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

bool names_the_file_read(const std::string& link, const OpenedFile& current) {
  FileStamp linked;
  if (!stamp_of(link, linked)) return false;
  const FileStamp& read = current.stamp();
  return linked.device == read.device && linked.inode == read.inode && linked.size == read.size &&
         linked.modified_ns == read.modified_ns && current.unchanged();
}

// The old backup, held open while it is renamed over, when that drops its last name.
int hold_if_last_name(const std::string& backup) {
  const int descriptor = ::open(backup.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return -1;
  struct stat info;
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

Status keep_as_backup(const std::string& current_path, OpenedFile& current,
                      const std::string& backup, documents::ReleasedFile& replaced) {
  const auto copy = [&] {
    if (!current.was_read())
      if (Status read = current.read(); !read) return read;
    return documents::write_atomically(backup, current.bytes(), documents::FileAccess::kPrivate);
  };
  const auto parts = documents::split_last_component(backup);
  if (!parts) return copy();
  // The backup holds unsaved text, so it is private whatever drafts.json was: a file that is
  // not takes the copy, which is. A backup that may not be written is refused in the atomic
  // write's own words.
  if (current.stamp().permissions != 0600) return copy();
  if (platform::file_metadata(backup) && !platform::check_writable(backup)) return copy();

  // After a failed write of drafts.json the backup already is the file read (and a rename
  // between two names of one file would do nothing, leaving the second name behind).
  if (FileStamp old; stamp_of(backup, old) && old.device == current.stamp().device &&
                     old.inode == current.stamp().inode)
    return {};

  // A second name makes the backup only as durable as the file already is.
  if (!current.flushed()) return copy();
  const std::optional<std::string> link = link_beside(current_path, parts->folder);
  if (!link) return copy();
  // Another process may have put a different file in its place since it was judged.
  if (!names_the_file_read(*link, current)) {
    platform::remove_file_quietly(*link);
    return copy();
  }
  const int held = hold_if_last_name(backup);
  if (!platform::rename_over(*link, backup)) {
    platform::remove_file_quietly(*link);
    if (held >= 0) ::close(held);
    return copy();
  }
  replaced.hold(held);
  // Had another name for the same file appeared as the backup meanwhile, the rename did nothing.
  if (FileStamp left; stamp_of(*link, left)) platform::remove_file_quietly(*link);
  // The backup's new name reaches the disk before drafts.json's old one can go.
  (void)platform::sync_folder(std::string(parts->folder));
  return {};
}

}  // namespace penvale::recovery
