#include "documents/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <thread>

#include "documents/messages.hpp"
#include "documents/path_rules.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"
#include "platform/system_error.hpp"

namespace penvale::documents {
namespace {

constexpr int kMaxTemporaryNames = 65536;

std::string random_temporary_name() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 61);
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) name += kAlphabet[pick(generator)];
  return name;
}

// A rename over a file that nothing else holds open frees that file's blocks and cached pages
// before it returns: for a document of tens of megabytes, as long as writing it took. Held open
// across the rename, the old file is freed when it is let go, on a thread of its own, so the
// caller does not wait for it; its space comes back a moment later. Small files are not held.
class ReplacedFile {
 public:
  ReplacedFile(const std::string& target, const Result<platform::FileMetadata>& replaced) {
    // O_PATH opens no content (a FIFO does not block, no read permission is needed) and
    // O_NOFOLLOW holds the link itself when the target is a symbolic link, which is what a
    // rename replaces.
    if (replaced && replaced->size >= kHeldFromBytes)
      descriptor_ = ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  ~ReplacedFile() {
    if (descriptor_ < 0) return;
    try {
      std::thread([descriptor = descriptor_] { ::close(descriptor); }).detach();
    } catch (const std::system_error&) {
      ::close(descriptor_);
    }
  }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

 private:
  static constexpr std::uint64_t kHeldFromBytes = 4 << 20;
  int descriptor_ = -1;
};

// Writes `bytes` in parts and has the disk start on each part as soon as it is written, so that
// the flush at the end waits for the last part rather than for all of them.
Status write_in_parts(platform::File& file, std::string_view bytes) {
  constexpr std::size_t kPart = 4 << 20;
  for (std::uint64_t offset = 0; !bytes.empty(); offset += kPart) {
    const std::string_view part = bytes.substr(0, kPart);
    if (Status written = file.write_all(part); !written) return written;
    if (bytes.size() > kPart) file.start_writeback(offset, part.size());
    bytes.remove_prefix(part.size());
  }
  return {};
}

Status fill_and_place(TemporaryFile& temporary, const std::string& target, std::string_view bytes,
                      const Result<platform::FileMetadata>& replaced) {
  if (Status written = write_in_parts(temporary.file, bytes); !written) return written;
  if (Status synced = temporary.file.sync(); !synced) return synced;
  if (replaced) {
    // rename(2) would replace a read-only file as long as the folder is writable; the file's
    // own protection is what its owner set, so it is honoured as a refusal of the rename.
    if (Status writable = platform::check_writable(target); !writable) return writable;
    // A private note stays private: the new file takes the mode of the one it replaces.
    if (Status mode = temporary.file.set_permissions(replaced->permissions); !mode) return mode;
  }
  return platform::rename_over(temporary.path, target);
}

}  // namespace

Failure failure_at_path(std::string_view text, std::string_view path) {
  std::string message(text);
  message += " at path \"";
  for (char c : path) {
    if (c == '\\') message += '\\';
    message += c;
  }
  message += '"';
  return fail(std::move(message));
}

Result<TemporaryFile> create_temporary_file(std::string_view folder, unsigned permissions) {
  for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
    std::string path = join_path(folder, random_temporary_name());
    auto created = platform::create_new_file(path, permissions);
    if (created.file.is_open()) return TemporaryFile{std::move(path), std::move(created.file)};
    if (created.error != EEXIST)
      return failure_at_path(platform::system_error_text(created.error), path);
  }
  return fail(messages::kTooManyTempFiles);
}

Status write_atomically(const std::string& target, std::string_view bytes) {
  const auto parts = split_last_component(target);
  if (!parts) return fail(messages::kMissingFolder);

  // A new file gets 0666 less the umask, which open() applies on its own; a replacing one is
  // created owner-only and given the old mode just before the rename.
  const auto replaced = platform::file_metadata(target);
  auto temporary = create_temporary_file(parts->folder, replaced ? 0600 : 0666);
  if (!temporary) return temporary.failure();

  const ReplacedFile held(target, replaced);
  if (Status placed = fill_and_place(*temporary, target, bytes, replaced); !placed) {
    platform::remove_file_quietly(temporary->path);
    return placed;
  }
  // The rename has replaced the target; a failure to flush the folder cannot undo that, and
  // answering it as a failed write would make the caller believe the old content is still there.
  (void)platform::sync_folder(std::string(parts->folder));
  return {};
}

}  // namespace penvale::documents
