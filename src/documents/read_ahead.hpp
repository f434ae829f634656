#pragma once

// The start-up documents, read on a worker while the window and the page load, so that the
// page's first read_documents finds them read. A read serves once, and only while the file is
// provably the one that was read: no change was seen on it since (inotify), and the same file
// with the same size, modification and change times is there when the page asks.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "documents/encoding.hpp"
#include "documents/revision.hpp"
#include "platform/file.hpp"

namespace penvale::documents {

// What reading a document file gives, before it is registered.
struct DocumentRead {
  std::string canonical;
  platform::FileStamp stamp;
  Revision revision;
  DecodedText decoded;
};

class ReadAhead {
 public:
  ReadAhead();
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Names the paths to read; then run `read_all` on a worker.
  void expect(const std::vector<std::string>& paths);
  // Reads each expected path that no request has claimed yet, in order. A file that cannot be
  // read, or fails to decode, is left to the request (which then gives the message).
  void read_all();

  // True while `path` is one of the expected paths, not yet asked for.
  bool expects(const std::string& path);
  // The read of `path` (as the page wrote it) when it was read ahead, resolves to `canonical`
  // and `now` is still the file's stamp; waits for a read in progress. Either way the path is
  // done with: a path not yet started is left to the caller, and asked again it gives nothing.
  std::optional<DocumentRead> take(const std::string& path, const std::string& canonical,
                                   const platform::FileStamp& now);
  // Drops every read not taken and stops reading: the page's start-up has been served.
  void finish();

 private:
  enum class State { waiting, reading, done };
  struct Entry {
    State state = State::waiting;
    int watch = -1;
    std::optional<DocumentRead> read;
  };

  std::optional<DocumentRead> read_one(const std::string& path, int& watch);
  // Marks the reads whose files changed since they were read (the lock is held).
  void note_changes();

  std::mutex mutex_;
  std::condition_variable done_;
  std::map<std::string, Entry> entries_;
  std::vector<std::string> order_;
  int notify_ = -1;
};

}  // namespace penvale::documents
