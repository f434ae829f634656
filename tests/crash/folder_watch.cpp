/*
 * Watches one folder with inotify to see temporary files appear and disappear. The constructor
 * leaves descriptor_ at -1 when inotify or the watch cannot be set up, which ok() reports. next
 * keeps the raw event bytes in pending_ and parses whole events from its front. When none match,
 * it reads more as poll allows until the deadline. Events it skips are consumed, so a later call
 * never sees them.
 */
#include "folder_watch.hpp"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace penvale::crash {

FolderWatch::FolderWatch(const std::string& folder) {
  // The descriptor is nonblocking, so the read after a poll timeout fails at once instead of
  // waiting.
  descriptor_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (descriptor_ < 0) return;
  // IN_MOVED_FROM fires when a temporary file is renamed to its final name, and IN_DELETE when it
  // is removed.
  if (::inotify_add_watch(descriptor_, folder.c_str(), IN_CREATE | IN_MOVED_FROM | IN_DELETE) < 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
}

FolderWatch::~FolderWatch() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::string> FolderWatch::wait_created(std::chrono::seconds timeout) {
  return next(IN_CREATE, nullptr, timeout);
}

bool FolderWatch::wait_gone(const std::string& name, std::chrono::seconds timeout) {
  return next(IN_MOVED_FROM | IN_DELETE, &name, timeout).has_value();
}

std::optional<std::string> FolderWatch::next(unsigned mask, const std::string* name,
                                             std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // An inotify read holds whole events: each header is followed by len bytes of name padded with
    // NULs. Cutting at strlen drops the padding, so a len of 16 for ".tmpAbC123" becomes 10.
    while (pending_.size() >= sizeof(inotify_event)) {
      inotify_event event;
      std::memcpy(&event, pending_.data(), sizeof event);
      const std::size_t length = sizeof event + event.len;
      std::string event_name(pending_.data() + sizeof event, event.len);
      event_name.resize(std::strlen(event_name.c_str()));
      pending_.erase(0, length);
      if ((event.mask & mask) != 0 && event_name.starts_with(".tmp") &&
          (name == nullptr || *name == event_name))
        return event_name;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd readable{descriptor_, POLLIN, 0};
    // After a timeout, the nonblocking read gets nothing, and the next pass finds no time left and
    // answers nothing.
    if (::poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
      return std::nullopt;
    alignas(inotify_event) char buffer[16384];
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace penvale::crash
