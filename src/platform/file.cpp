/*
 * Thin POSIX wrappers for reading, writing and flushing files. File owns one descriptor; it can be
 * moved but not copied, and it closes the descriptor when destroyed. open_regular_file records the
 * size, device and inode at open. read_up_to sizes its first buffer from that size, and the
 * overload taking metadata compares device and inode to notice a path that now names another file.
 * Writes retry after EINTR, and create_new_file, sync, rename_over and sync_folder are the steps
 * an atomic write combines.
 */
#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/system_error.hpp"

namespace penvale::platform {
namespace {

// 1 << 20 = 1,048,576 bytes: the growth step of read_up_to and the buffer size of read_chunks.
constexpr std::size_t kChunkSize = 1 << 20;

}  // namespace

File::~File() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// The source's descriptor becomes -1, so only one of the two objects ever closes it.
File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      device_(other.device_),
      inode_(other.inode_) {}

File& File::operator=(File&& other) noexcept {
  // Without this guard a self-move would close its own descriptor and then keep the closed number.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

// A partial write only shortens the view: with 10 bytes, a call taking 4 leaves 6 for the next
// call; a negative result is judged by errno.
Status write_all_with(std::string_view bytes, const WriteSome& write_some) {
  while (!bytes.empty()) {
    const std::ptrdiff_t written = write_some(bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_failure();
    }
    if (written == 0) return fail(kWriteZero);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Status File::write_all(std::string_view bytes) {
  return write_all_with(bytes, [this](const char* data, std::size_t size) {
    return static_cast<std::ptrdiff_t>(::write(descriptor_, data, size));
  });
}

Status File::sync() {
  if (::fsync(descriptor_) != 0) return last_system_failure();
  return {};
}

void File::start_writeback(std::uint64_t offset, std::uint64_t length) {
  (void)::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(length),
                          SYNC_FILE_RANGE_WRITE);
}

Status File::set_permissions(unsigned permissions) {
  if (::fchmod(descriptor_, static_cast<mode_t>(permissions)) != 0) return last_system_failure();
  return {};
}

std::optional<FileStamp> File::stamp() const {
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0) return std::nullopt;
  // Seconds times 10^9 plus the nanosecond field: 2 s and 5 ns give 2,000,000,005.
  const auto nanoseconds = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
  };
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size), nanoseconds(info.st_mtim),
                   nanoseconds(info.st_ctim)};
}

Result<std::string> File::read_up_to(std::size_t limit) {
  std::string bytes;
  // Room for the size seen at open plus one byte, so that reaching the end of an unchanged
  // file needs no second buffer; the loop still stops at the limit if the file grew.
  bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size_ + 1, limit)));
  std::size_t filled = 0;
  for (;;) {
    // A full buffer ends the read at the limit; otherwise it grows by one chunk, capped at the
    // limit, so a file that grew since open is still read only up to `limit`.
    if (filled == bytes.size()) {
      if (filled == limit) break;
      bytes.resize(std::min(limit, filled + kChunkSize));
    }
    const ssize_t got = ::read(descriptor_, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_system_failure();
    }
    // read returning 0 is the end of the file.
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Status File::read_chunks(const std::function<void(std::string_view)>& sink) {
  // One buffer is reused for every chunk, so each view handed to `sink` is valid only during that
  // call.
  std::string buffer(kChunkSize, '\0');
  for (;;) {
    const ssize_t got = ::read(descriptor_, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_system_failure();
    }
    if (got == 0) return {};
    sink(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

Result<File> open_regular_file(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  File file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file.is_open()) return last_system_failure();
  struct stat info {};
  // fstat on the descriptor rather than the path, so the type check and the recorded identity
  // describe the file actually opened.
  if (::fstat(file.descriptor_, &info) != 0) return last_system_failure();
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return system_failure(EINVAL);
  // Only this function fills size_, device_ and inode_; a File built from a bare descriptor keeps
  // them at 0.
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  file.device_ = static_cast<std::uint64_t>(info.st_dev);
  file.inode_ = static_cast<std::uint64_t>(info.st_ino);
  return file;
}

Result<File> open_regular_file(const std::string& path, const FileMetadata& seen) {
  // The type is refused from `seen` before anything is opened; afterwards a different device or
  // inode means the path was replaced between the metadata read and the open.
  if (seen.directory) return system_failure(EISDIR);
  if (!seen.regular) return system_failure(EINVAL);
  Result<File> file = open_regular_file(path);
  if (!file) return file;
  if (file->device_ != seen.device || file->inode_ != seen.inode) return system_failure(EAGAIN);
  return file;
}

NewFile create_new_file(const std::string& path, unsigned permissions) {
  NewFile created;
  // O_EXCL makes the open fail with EEXIST on any existing name, a symbolic link included; the
  // mode is still reduced by the umask.
  created.file = File(::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                             static_cast<mode_t>(permissions)));
  if (!created.file.is_open()) created.error = errno;
  return created;
}

Status check_writable(const std::string& path) {
  // Root passes the access check whatever the mode; the mode still says the owner meant the
  // file to be kept as it is.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return last_system_failure();
  // 0222 covers the write bits of owner, group and others; only a mode with none of them is
  // refused here.
  if ((info.st_mode & 0222) == 0) return system_failure(EACCES);
  // AT_EACCESS checks with the effective ids rather than the real ones.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return last_system_failure();
  return {};
}

Status rename_over(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return last_system_failure();
  return {};
}

void remove_file_quietly(const std::string& path) {
  ::unlink(path.c_str());
}

Status sync_folder(const std::string& folder) {
  // O_DIRECTORY makes the open fail when the path is not a folder.
  File directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return last_system_failure();
  return directory.sync();
}

}  // namespace penvale::platform
