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

// Held open across the rename, a large replaced file is freed when it is let go rather than
// inside the rename, which would otherwise take as long as writing it did. Small files are not
// held. O_PATH opens no content (a FIFO does not block, no read permission is needed) and
// O_NOFOLLOW holds the link itself when the target is a symbolic link, which is what a rename
// replaces.
int hold_if_large(const std::string& target, const Result<platform::FileMetadata>& replaced) {
  constexpr std::uint64_t kHeldFromBytes = 4 << 20;
  if (!replaced || replaced->size < kHeldFromBytes) return -1;
  return ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Writes `bytes` in parts and has the disk start on each part as soon as it is written, so that
// the flush at the end waits for the last part rather than for all of them.
// `bytes` goes to the file at `offset`, where the ones before it end. The disk starts on each
// part while the next is written; on the last one too unless it is the file's end (`last`).
Status write_in_parts(platform::File& file, std::string_view bytes, std::uint64_t offset,
                      bool last) {
  constexpr std::size_t kPart = 4 << 20;
  for (; !bytes.empty(); offset += kPart) {
    const std::string_view part = bytes.substr(0, kPart);
    if (Status written = file.write_all(part); !written) return written;
    if (!last || bytes.size() > kPart) file.start_writeback(offset, part.size());
    bytes.remove_prefix(part.size());
  }
  return {};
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
    std::string path = join_path(folder, temporary_name());
    auto created = platform::create_new_file(path, permissions);
    if (created.file.is_open()) return TemporaryFile{std::move(path), std::move(created.file)};
    if (created.error != EEXIST)
      return failure_at_path(platform::system_error_text(created.error), path);
  }
  return fail(messages::kTooManyTempFiles);
}

std::string temporary_name() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 61);
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) name += kAlphabet[pick(generator)];
  return name;
}

ReleasedFile::~ReleasedFile() {
  if (descriptor_ < 0) return;
  try {
    std::thread([descriptor = descriptor_] { ::close(descriptor); }).detach();
  } catch (const std::system_error&) {
    ::close(descriptor_);
  }
}

void ReleasedFile::hold(int descriptor) {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = descriptor;
}

StagedWrite::StagedWrite(const std::string& target, std::string_view bytes, FileAccess access)
    : target_(target), access_(access), replaced_(platform::file_metadata(target)) {
  stage({}, bytes);
}

StagedWrite::StagedWrite(const std::string& target, const Pieces& pieces, FileAccess access)
    : target_(target), access_(access), replaced_(platform::file_metadata(target)) {
  stage(pieces, {});
}

void StagedWrite::stage(const Pieces& pieces, std::string_view bytes) {
  const auto parts = split_last_component(target_);
  if (!parts) {
    status_ = fail(messages::kMissingFolder);
    return;
  }
  folder_ = std::string(parts->folder);
  // A new document gets 0666 less the umask, which open() applies on its own; any other file
  // is created owner-only and given its mode just before the rename.
  const bool new_document = access_ == FileAccess::kDocument && !replaced_;
  auto temporary = create_temporary_file(folder_, new_document ? 0666 : 0600);
  if (!temporary) {
    status_ = temporary.failure();
    return;
  }
  temporary_ = std::move(*temporary);
  if (pieces) {
    // Where a piece ends is not known to be the end: each is started on the disk.
    std::uint64_t offset = 0;
    status_ = pieces([&](std::string_view piece) {
      Status written = write_in_parts(temporary_->file, piece, offset, false);
      offset += piece.size();
      return written;
    });
  } else {
    status_ = write_in_parts(temporary_->file, bytes, 0, true);
  }
  if (status_) status_ = temporary_->file.sync();
  if (!status_) discard();
}

StagedWrite::~StagedWrite() {
  discard();
}

void StagedWrite::discard() {
  if (!temporary_) return;
  platform::remove_file_quietly(temporary_->path);
  temporary_.reset();
}

Status StagedWrite::set_access() {
  platform::File& file = temporary_->file;
  if (access_ == FileAccess::kPrivate) return file.set_permissions(0600);
  if (!replaced_) return {};
  // A private note stays private and a shared one stays shared: the new file is given what the
  // old one had. The owner first, as a change of owner clears set-id bits; the ACL last, as its
  // mask is the mode's group bits.
  const platform::FileMetadata& old = *replaced_;
  if (Status owner = file.set_owner(old.owner, old.group); !owner) return owner;
  if (Status mode = file.set_permissions(old.permissions); !mode) return mode;
  return file.copy_access_acl(target_);
}

Status StagedWrite::place() {
  if (!status_) return status_;
  if (replaced_) {
    // rename(2) would replace a read-only file as long as the folder is writable; the file's
    // own protection is what its owner set, so it is honoured as a refusal of the rename.
    if (Status writable = platform::check_writable(target_); !writable) {
      discard();
      return writable;
    }
  }
  if (Status access = set_access(); !access) {
    discard();
    return access;
  }
  ReleasedFile held;
  held.hold(hold_if_large(target_, replaced_));
  if (Status renamed = platform::rename_over(temporary_->path, target_); !renamed) {
    discard();
    return renamed;
  }
  temporary_.reset();
  // The rename has replaced the target; a failure to flush the folder cannot undo that, and
  // answering it as a failed write would make the caller believe the old content is still there.
  (void)platform::sync_folder(folder_);
  return {};
}

Status write_atomically(const std::string& target, std::string_view bytes, FileAccess access) {
  StagedWrite staged(target, bytes, access);
  return staged.place();
}

}  // namespace penvale::documents
