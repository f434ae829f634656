#include "scratch_mount.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

namespace penvale::crash {
namespace {

bool try_tmpfs(const std::string& mount_point, std::uint64_t bytes, std::string& reason) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
    return true;
  reason += "mount -t tmpfs: " + std::string(std::strerror(errno)) + ". ";
  return false;
}

// Paths of TempDir folders hold no quote; single quotes keep the shell off them anyway.
std::string shell_quoted(const std::string& text) {
  return "'" + text + "'";
}

bool try_loop(const std::string& mount_point, const std::string& image_folder, std::uint64_t bytes,
              std::string& reason) {
  const std::string image = image_folder + "/scratch.ext4";
  const std::string log = image_folder + "/scratch.log";
  { std::ofstream create(image, std::ios::binary); }
  if (::truncate(image.c_str(), static_cast<off_t>(bytes)) != 0) {
    reason += "loop image: " + std::string(std::strerror(errno)) + ". ";
    return false;
  }
  // No journal and no blocks kept for root: the space left is what a write gets.
  const std::string command = "mkfs.ext4 -q -F -m 0 -O ^has_journal " + shell_quoted(image) + " >" +
                              shell_quoted(log) + " 2>&1 && mount -o loop " + shell_quoted(image) +
                              " " + shell_quoted(mount_point) + " >>" + shell_quoted(log) + " 2>&1";
  if (std::system(command.c_str()) == 0) return true;
  std::ifstream in(log);
  std::stringstream said;
  said << in.rdbuf();
  reason += "mkfs.ext4 and mount -o loop: " + said.str();
  return false;
}

}  // namespace

std::unique_ptr<ScratchMount> ScratchMount::mount(const std::string& mount_point,
                                                  const std::string& image_folder,
                                                  std::uint64_t bytes, std::string& reason) {
  const char* only = std::getenv("PENVALE_CRASH_SCRATCH");
  const std::string_view kind = only ? only : "";
  if (kind != "loop" && try_tmpfs(mount_point, bytes, reason))
    return std::unique_ptr<ScratchMount>(new ScratchMount(mount_point, "tmpfs"));
  if (kind != "tmpfs" && try_loop(mount_point, image_folder, bytes, reason))
    return std::unique_ptr<ScratchMount>(new ScratchMount(mount_point, "ext4 on a loop device"));
  return nullptr;
}

ScratchMount::~ScratchMount() {
  // Detached: a file still open somewhere must not keep the mount, and the loop device is
  // released with it (mount -o loop sets it to clear itself).
  ::umount2(mount_point_.c_str(), MNT_DETACH);
}

std::uint64_t ScratchMount::free_bytes() const {
  struct statvfs info {};
  if (::statvfs(mount_point_.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bfree) * info.f_frsize;
}

int fill_until_full(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // Large writes first, then single bytes for the last block.
  static const char zeros[65536] = {};
  int error = 0;
  for (std::size_t chunk : {sizeof zeros, std::size_t{4096}, std::size_t{1}}) {
    for (;;) {
      const ssize_t written = ::write(fd, zeros, chunk);
      if (written < 0) {
        error = errno;
        if (error == EINTR) continue;
        break;
      }
    }
    if (error != ENOSPC) break;
  }
  ::close(fd);
  return error;
}

}  // namespace penvale::crash
