#include "recovery/drafts_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/system_error.hpp"

namespace penvale::recovery {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string backup_path(const std::string& drafts_file) {
  return std::filesystem::path(drafts_file).replace_extension("json.bak").string();
}

bool metadata_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

Result<std::string> read_whole_file(const std::string& path) {
  // O_NONBLOCK: a FIFO named drafts.json must not hold the window waiting for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (file.get() < 0) return platform::last_system_failure();
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return platform::last_system_failure();
  if (S_ISDIR(info.st_mode)) return platform::system_failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return platform::system_failure(EINVAL);

  // A buffer one byte longer than the file sees the end without growing (a copy of up to
  // 128 MiB); the loop still takes a file that grew meanwhile.
  std::string content;
  std::size_t filled = 0;
  content.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096);
  for (;;) {
    if (filled == content.size()) content.resize(content.size() * 2);
    const ssize_t got = ::read(file.get(), content.data() + filled, content.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return platform::last_system_failure();
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  content.resize(filled);
  return content;
}

}  // namespace penvale::recovery
