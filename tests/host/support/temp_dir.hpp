#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penvale::testing {

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
 public:
  // Under /tmp by default; `parent` lets a test place it below the test-data prefix.
  explicit TempDir(const std::string& parent = "/tmp");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(std::string_view name) const;
  // Writes `bytes` to file(name) and answers its path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

// The whole content of a file; fails the current test when it cannot be read.
std::string read_file(const std::string& path);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> folder_entries(const std::string& folder);

// Whether a write left a temporary file (".tmp" and six letters or digits) in the folder.
bool has_temporary_file(const std::string& folder);

// The permission bits of a file; fails the current test when it cannot be read.
unsigned mode_of(const std::string& path);

}  // namespace penvale::testing
