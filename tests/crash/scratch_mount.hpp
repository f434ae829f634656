#pragma once

// A small file system of its own for one test, so that a write can run out of space: a tmpfs
// of the given size, or else an ext4 image on a loop device. Mounting needs root with
// CAP_SYS_ADMIN; where the machine refuses, `mount` says why and the test skips.

#include <cstdint>
#include <memory>
#include <string>

namespace penvale::crash {

class ScratchMount {
 public:
  // Mounts a file system of about `bytes` on the existing empty folder `mount_point`
  // (`image_folder` holds the loop image). PENVALE_CRASH_SCRATCH=tmpfs or loop tries that
  // kind only. Nothing when neither works; `reason` then says what was refused.
  static std::unique_ptr<ScratchMount> mount(const std::string& mount_point,
                                             const std::string& image_folder, std::uint64_t bytes,
                                             std::string& reason);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  const std::string& kind() const { return kind_; }
  // Bytes still free for a root process.
  std::uint64_t free_bytes() const;

 private:
  ScratchMount(std::string mount_point, std::string kind)
      : mount_point_(std::move(mount_point)), kind_(std::move(kind)) {}

  std::string mount_point_;
  std::string kind_;
};

// Fills the file system that holds `path` to the last byte with that file; answers the errno
// that stopped the filling (ENOSPC when all went well).
int fill_until_full(const std::string& path);

}  // namespace penvale::crash
