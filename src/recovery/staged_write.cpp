#include "recovery/staged_write.hpp"

#include <cstdint>

#include "documents/messages.hpp"
#include "documents/path_rules.hpp"
#include "platform/file.hpp"

namespace penvale::recovery {
namespace {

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

}  // namespace

StagedWrite::StagedWrite(const std::string& target, std::string_view bytes)
    : target_(target), replaced_(platform::file_metadata(target)) {
  const auto parts = documents::split_last_component(target);
  if (!parts) {
    status_ = fail(documents::messages::kMissingFolder);
    return;
  }
  folder_ = std::string(parts->folder);
  // A new file gets 0666 less the umask; a replacing one is created owner-only and given the
  // old mode just before the rename.
  auto temporary = documents::create_temporary_file(folder_, replaced_ ? 0600 : 0666);
  if (!temporary) {
    status_ = temporary.failure();
    return;
  }
  temporary_ = std::move(*temporary);
  if (Status written = write_in_parts(temporary_->file, bytes); !written) {
    status_ = written;
  } else if (Status synced = temporary_->file.sync(); !synced) {
    status_ = synced;
  }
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

Status StagedWrite::place() {
  if (!status_) return status_;
  if (replaced_) {
    // The target's own write protection is honoured, as by every replacement of the host.
    if (Status writable = platform::check_writable(target_); !writable) {
      discard();
      return writable;
    }
    if (Status mode = temporary_->file.set_permissions(replaced_->permissions); !mode) {
      discard();
      return mode;
    }
  }
  if (Status renamed = platform::rename_over(temporary_->path, target_); !renamed) {
    discard();
    return renamed;
  }
  temporary_.reset();
  // The target is replaced; a failure to flush the folder cannot undo that.
  (void)platform::sync_folder(folder_);
  return {};
}

}  // namespace penvale::recovery
