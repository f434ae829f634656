/*
 * Opens a file read-only, records from `fstat` a stamp of which file it is and the state it was
 * in, reads it whole on request, and can later re-check or flush that same open file.
 * `OpenedFile::open` must come first: it rejects anything but a regular file and sizes the buffer
 * that `read` fills. `unchanged` and `flushed` work on the held descriptor, while `stamp_of` looks
 * a name up afresh, so a caller can compare the two stamps to tell whether a name still leads to
 * the file that was read. `read_whole_file` chains open, read and `take_bytes`.
 */
#include "recovery/drafts_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/system_error.hpp"

namespace penvale::recovery {
namespace {

// `modified_ns` is seconds times 1'000'000'000 plus nanoseconds, e.g. 2 s and 5 ns give
// 2000000005. `permissions` keeps only the low twelve mode bits, so a mode of 0100600 becomes
// 0600, the form that `keep_as_backup` compares against 0600.
FileStamp stamp_from(const struct stat& info) {
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(info.st_dev);
  stamp.inode = static_cast<std::uint64_t>(info.st_ino);
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  stamp.permissions = static_cast<unsigned>(info.st_mode & 07777);
  return stamp;
}

// Every field counts, permissions included, so a `chmod` alone makes `unchanged` answer false.
bool same(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified_ns == b.modified_ns && a.permissions == b.permissions;
}

}  // namespace

// `replace_extension` swaps ".json" for ".json.bak" and adds the dot itself, so a name with no
// extension, such as "drafts", also becomes "drafts.json.bak".
std::string backup_path(const std::string& drafts_file) {
  return std::filesystem::path(drafts_file).replace_extension("json.bak").string();
}

// `stat` follows links, so a link whose target is gone answers false.
bool metadata_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool stamp_of(const std::string& path, FileStamp& stamp) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return false;
  stamp = stamp_from(info);
  return true;
}

Result<OpenedFile> OpenedFile::open(const std::string& path) {
  // O_NONBLOCK: a FIFO named drafts.json must not hold the window waiting for a writer.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return platform::last_system_failure();
  struct stat info;
  const bool queried = ::fstat(descriptor, &info) == 0;
  // A directory fails with EISDIR and any other non-regular file (FIFO, device, socket) with
  // EINVAL. A failed `fstat` keeps its own errno. In each failing case the descriptor is closed
  // before the failure is returned.
  const int error = queried ? (S_ISDIR(info.st_mode)   ? EISDIR
                               : S_ISREG(info.st_mode) ? 0
                                                       : EINVAL)
                            : errno;
  if (error != 0) {
    ::close(descriptor);
    return platform::system_failure(error);
  }
  // The stamp comes from the same `fstat` as the type check, so it describes the file actually
  // opened, not whatever the name holds later.
  OpenedFile file(descriptor, stamp_from(info));
  // One byte more than the file sees its end without growing; reserved here, filled by `read`.
  file.bytes_.reserve(static_cast<std::size_t>(info.st_size) + 1);
  return file;
}

OpenedFile::OpenedFile(int descriptor, const FileStamp& stamp)
    : descriptor_(descriptor), stamp_(stamp) {}

// The moved-from object is left with descriptor -1, so only one destructor closes it.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      stamp_(other.stamp_),
      bytes_(std::move(other.bytes_)),
      was_read_(other.was_read_) {}

OpenedFile::~OpenedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Status OpenedFile::read() {
  // The loop still takes a file that grew meanwhile.
  std::size_t filled = 0;
  // The buffer starts at the reserved capacity (size + 1) or 4096, whichever is larger. For a
  // 10000-byte file it holds all 10000 bytes with room left over, so the read that returns 0 needs
  // no resize. A full buffer doubles before the next read.
  bytes_.resize(std::max<std::size_t>(bytes_.capacity(), 4096));
  for (;;) {
    if (filled == bytes_.size()) bytes_.resize(bytes_.size() * 2);
    const ssize_t got = ::read(descriptor_, bytes_.data() + filled, bytes_.size() - filled);
    if (got < 0) {
      // An interrupted read is retried. Any other error returns with `was_read_` still false.
      if (errno == EINTR) continue;
      return platform::last_system_failure();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // This trims away the unused room, leaving exactly the bytes read.
  bytes_.resize(filled);
  was_read_ = true;
  return {};
}

bool OpenedFile::unchanged() const {
  struct stat info;
  // This checks the open descriptor, not the name, so it still sees the file that was read even
  // after its name is replaced.
  return ::fstat(descriptor_, &info) == 0 && same(stamp_from(info), stamp_);
}

bool OpenedFile::flushed() const {
  return ::fsync(descriptor_) == 0;
}

Result<std::string> read_whole_file(const std::string& path) {
  auto file = OpenedFile::open(path);
  if (!file) return std::move(file).failure();
  if (Status read = file->read(); !read) return read.failure();
  return file->take_bytes();
}

}  // namespace penvale::recovery
