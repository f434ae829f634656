#pragma once

// The files behind the recovery commands: drafts.json and its backup beside it.

#include <cstdint>
#include <string>
#include <utility>

#include "common/result.hpp"

namespace penvale::recovery {

// `drafts_file` with its extension replaced by "json.bak": drafts.json -> drafts.json.bak.
std::string backup_path(const std::string& drafts_file);

// Whether the file system answers a metadata query for `path` (links followed). Anything
// found counts, a folder too: reading it then gives the failure the user sees.
bool metadata_exists(const std::string& path);

// The whole content of `path`, or the system failure text of opening or reading it.
Result<std::string> read_whole_file(const std::string& path);

// Which file was read and the state it was in: a later look at the same name tells whether it
// still names those bytes.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  unsigned permissions = 0;
  bool operator==(const FileStamp&) const = default;
};

// drafts.json opened for the backup decision. Opening (and sizing its buffer) happens on the
// calling thread, so the buffer comes from that thread's heap; `read` may then run elsewhere.
class OpenedFile {
 public:
  // The system failure text of opening it, as for `read_whole_file`.
  static Result<OpenedFile> open(const std::string& path);
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&&) = delete;
  ~OpenedFile();

  // Reads the whole file into `bytes`; the system failure text when reading fails.
  Status read();
  // Whether `read` has filled `bytes`.
  bool was_read() const { return was_read_; }
  // Whether the file is unchanged since it was opened (nothing written into it meanwhile).
  bool unchanged() const;
  // Whether its bytes are on the disk (flushed now where a hand-written file never was).
  bool flushed() const;

  const FileStamp& stamp() const { return stamp_; }
  const std::string& bytes() const { return bytes_; }
  std::string take_bytes() { return std::move(bytes_); }

 private:
  OpenedFile(int descriptor, const FileStamp& stamp);

  int descriptor_;
  FileStamp stamp_;
  std::string bytes_;
  bool was_read_ = false;
};

// The stamp of what `path` names now (links followed), or nothing when it cannot be queried.
bool stamp_of(const std::string& path, FileStamp& stamp);

}  // namespace penvale::recovery
