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

constexpr std::size_t kChunkSize = 1 << 20;

}  // namespace

File::~File() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

File::File(File&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), size_(other.size_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    size_ = other.size_;
  }
  return *this;
}

Status File::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_failure();
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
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
    if (filled == bytes.size()) {
      if (filled == limit) break;
      bytes.resize(std::min(limit, filled + kChunkSize));
    }
    const ssize_t got = ::read(descriptor_, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return last_system_failure();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

Status File::read_chunks(const std::function<void(std::string_view)>& sink) {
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
  if (::fstat(file.descriptor_, &info) != 0) return last_system_failure();
  if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return system_failure(EINVAL);
  file.size_ = static_cast<std::uint64_t>(info.st_size);
  return file;
}

NewFile create_new_file(const std::string& path, unsigned permissions) {
  NewFile created;
  created.file = File(::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC,
                             static_cast<mode_t>(permissions)));
  if (!created.file.is_open()) created.error = errno;
  return created;
}

Status check_writable(const std::string& path) {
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
  File directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return last_system_failure();
  return directory.sync();
}

}  // namespace penvale::platform
