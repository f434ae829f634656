/*
 * Reads start-up documents on a worker ahead of the page's requests and hands each read over once.
 * expect queues paths under the mutex; read_all claims each waiting entry (waiting to reading),
 * reads it with the lock released, then stores it as done and wakes waiters on done_. take either
 * drops an entry not yet started or waits for done, drains inotify events through note_changes,
 * removes the entry and its watch, and returns the read only if the canonical path and stamp still
 * match. finish clears everything, so a read still in progress lands in no entry.
 */
#include "documents/read_ahead.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "documents/open_document.hpp"
#include "documents/path_rules.hpp"

namespace penvale::documents {
namespace {

// Every way the file's content or name can change under a read.
constexpr std::uint32_t kChangeEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;

}  // namespace

// inotify_init1 can fail and leave notify_ negative; read_one then reads nothing, and every
// request reads its file itself.
ReadAhead::ReadAhead() : notify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

ReadAhead::~ReadAhead() {
  if (notify_ >= 0) ::close(notify_);
}

void ReadAhead::expect(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  for (const std::string& path : paths) {
    // try_emplace reports false for a path already expected, so order_ holds each path once even
    // when expect runs again.
    if (entries_.try_emplace(path).second) order_.push_back(path);
  }
}

void ReadAhead::read_all() {
  // order_ is checked by index under the lock on each pass, so paths expected later are still
  // reached, and finish clearing order_ ends the loop at the next check.
  for (std::size_t i = 0;; ++i) {
    std::string path;
    {
      std::lock_guard lock(mutex_);
      if (i >= order_.size()) return;
      path = order_[i];
      auto found = entries_.find(path);
      // An entry already taken or claimed is skipped; moving it to reading is what tells take to
      // wait rather than erase it.
      if (found == entries_.end() || found->second.state != State::waiting) continue;
      found->second.state = State::reading;
    }
    int watch = -1;
    auto read = read_one(path, watch);
    {
      std::lock_guard lock(mutex_);
      // Looked up again because take or finish may have erased the entry while the lock was
      // released; then nobody else will remove the watch, so it is removed here.
      auto found = entries_.find(path);
      if (found != entries_.end()) {
        found->second.state = State::done;
        found->second.watch = watch;
        found->second.read = std::move(read);
      } else if (watch >= 0) {
        ::inotify_rm_watch(notify_, watch);
      }
    }
    // Notified after the lock is released; each waiting take rechecks its own path in its
    // predicate.
    done_.notify_all();
  }
}

std::optional<DocumentRead> ReadAhead::read_one(const std::string& path, int& watch) {
  // Without a way to see later changes, nothing read now could be trusted later.
  if (notify_ < 0) return std::nullopt;
  auto canonical = validate_document_path(path);
  if (!canonical) return std::nullopt;
  // Watched before the read, so that no change after it goes unseen.
  watch = ::inotify_add_watch(notify_, canonical->c_str(), kChangeEvents);
  if (watch < 0) return std::nullopt;
  auto file = platform::open_regular_file(*canonical);
  if (!file || file->size() > kMaxDocumentBytes) return std::nullopt;
  const auto before = file->stamp();
  auto bytes = file->read_up_to(kMaxDocumentBytes + 1);
  const auto after = file->stamp();
  // Equal stamps before and after, and a byte count equal to the stamped size, show no write
  // landed during the read; otherwise the request reads the file again itself.
  if (!bytes || !before || before != after || bytes->size() != after->size) return std::nullopt;
  Revision revision = content_revision(*bytes);
  auto decoded = decode_document(std::move(*bytes));
  if (!decoded) return std::nullopt;
  return DocumentRead{std::move(*canonical), *after, std::move(revision), std::move(*decoded)};
}

void ReadAhead::note_changes() {
  // Aligned so the inotify_event casts below are aligned; each event is its header plus len bytes
  // of name, which is how `at` advances.
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(notify_, buffer, sizeof buffer);
    // notify_ is non-blocking, so read returns -1 once the queue is empty and the drain ends.
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An overflowed queue may have lost any change: trust none.
      for (auto& [path, entry] : entries_) {
        // Only the read is dropped; the watch stays in the entry so take still removes it.
        if (entry.watch == event->wd || event->wd == -1) entry.read.reset();
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

bool ReadAhead::expects(const std::string& path) {
  std::lock_guard lock(mutex_);
  return entries_.contains(path);
}

std::optional<DocumentRead> ReadAhead::take(const std::string& path, const std::string& canonical,
                                            const platform::FileStamp& now) {
  std::unique_lock lock(mutex_);
  auto found = entries_.find(path);
  if (found == entries_.end()) return std::nullopt;
  // A path whose read never started is erased, so read_all skips it and the caller reads the file
  // with no wait.
  if (found->second.state == State::waiting) {
    entries_.erase(found);
    return std::nullopt;
  }
  done_.wait(lock, [&] {
    found = entries_.find(path);
    return found == entries_.end() || found->second.state == State::done;
  });
  if (found == entries_.end()) return std::nullopt;
  // Called with the lock held and after the read is done, so any event queued during or after the
  // read clears a stale read before it is handed out.
  note_changes();
  Entry entry = std::move(found->second);
  entries_.erase(found);
  if (entry.watch >= 0) ::inotify_rm_watch(notify_, entry.watch);
  // A different canonical path or a changed stamp from what the caller just resolved means the
  // file is not the one that was read.
  if (!entry.read || entry.read->canonical != canonical || entry.read->stamp != now)
    return std::nullopt;
  return std::move(entry.read);
}

void ReadAhead::finish() {
  std::lock_guard lock(mutex_);
  // A read in progress finishes into nothing: its entry is gone.
  for (auto& [path, entry] : entries_) {
    if (entry.watch >= 0) ::inotify_rm_watch(notify_, entry.watch);
  }
  entries_.clear();
  order_.clear();
}

}  // namespace penvale::documents
