#pragma once

// Open files and the few file operations the host builds its reads and atomic writes from.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "platform/file_identity.hpp"

namespace penvale::platform {

// A write that took no byte: the rest would never go either.
inline constexpr const char* kWriteZero = "failed to write whole buffer";

// One call of the system's `write` kind: the number of bytes taken, or -1 with `errno` set.
using WriteSome = std::function<std::ptrdiff_t(const char* data, std::size_t size)>;

// Hands `bytes` to `write_some` until every byte is taken, again after EINTR. A call that takes
// none ends it with "failed to write whole buffer", never a loop without end.
Status write_all_with(std::string_view bytes, const WriteSome& write_some);

// What tells one state of a file from another without reading it: the file itself, its size
// and its modification and change times.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// One open file descriptor, closed when the object goes.
class File {
 public:
  File() = default;
  explicit File(int descriptor) : descriptor_(descriptor) {}
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool is_open() const { return descriptor_ >= 0; }

  // Writes every byte, however many calls that takes.
  Status write_all(std::string_view bytes);
  // Flushes the file's data to the disk.
  Status sync();
  // Starts writing `length` bytes from `offset` to the disk without waiting for them, so that
  // a later sync has less to wait for. Only a hint: where the system cannot, nothing happens.
  void start_writeback(std::uint64_t offset, std::uint64_t length);
  // Sets the permission bits (not subject to the umask).
  Status set_permissions(unsigned permissions);
  // Gives the file this owner and group as far as the process may: a change the system does
  // not permit (another user's id, a group it is not in) is left out, not a failure.
  Status set_owner(unsigned owner, unsigned group);
  // Gives the file the access ACL of the file at `path`, or takes away one it inherited when
  // that has none. A file system without ACLs is not a failure.
  Status copy_access_acl(const std::string& path);

  // The file's size when it was opened for reading (see `open_regular_file`).
  std::uint64_t size() const { return size_; }
  // The open file's stamp now; nothing when the system cannot say.
  std::optional<FileStamp> stamp() const;
  // Reads up to `limit` bytes, fewer only at the end of the file.
  Result<std::string> read_up_to(std::size_t limit);
  // Reads to the end in chunks of bounded size, handing each to `sink`.
  Status read_chunks(const std::function<void(std::string_view)>& sink);

 private:
  friend Result<File> open_regular_file(const std::string& path);

  // Opens the regular file that `seen`, the metadata taken through `path` a moment before,
  // describes. Anything else is never opened (refused with the texts above); when the path names
  // another file by now, the text of EAGAIN: looking again finds the new one.
  Result<File> open_regular_file(const std::string& path, const FileMetadata& seen);
  friend Result<File> open_regular_file(const std::string& path, const FileMetadata& seen);
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};

// Opens an existing regular file for reading. Never waits: a FIFO or device named like a
// document is refused (a folder with the text of EISDIR, anything else with that of EINVAL).
Result<File> open_regular_file(const std::string& path);

// Opens the regular file that `seen`, the metadata taken through `path` a moment before,
// describes. Anything else is never opened (refused with the texts above); when the path names
// another file by now, the text of EAGAIN: looking again finds the new one.
Result<File> open_regular_file(const std::string& path, const FileMetadata& seen);

// A file created at `path` for reading and writing, never an existing one; `error` is the
// errno value when it could not be created (EEXIST when the name is taken).
struct NewFile {
  File file;
  int error = 0;
};
NewFile create_new_file(const std::string& path, unsigned permissions);

// Whether this process may write to the existing file `path` (its effective ids count); the
// system failure text when it may not. A file with no write bit at all is read-only to root too.
Status check_writable(const std::string& path);

// Renames `from` onto `to`, replacing what `to` named.
Status rename_over(const std::string& from, const std::string& to);

// Removes a file name; failures are ignored (used to clean up).
void remove_file_quietly(const std::string& path);

// Flushes a folder's entries (a rename in it) to the disk; "" is the current folder.
Status sync_folder(const std::string& folder);

}  // namespace penvale::platform
