/*
 * TempDir makes a unique folder with mkdtemp and, when destroyed, removes it with everything in
 * it; read_file and mode_of fail the current test instead of throwing when they cannot read.
 */
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace penvale::testing {

TempDir::TempDir(const std::string& parent) {
  // parent is created first so a test can nest the folder below a root that does not exist yet;
  // mkdtemp replaces the XXXXXX in place.
  std::filesystem::create_directories(parent);
  std::string pattern = parent + "/penvale-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep the destructor from throwing; symlinks are skipped because the
  // permission change would follow them to their target.
  std::error_code ignored;
  // Tests may drop permissions; give them back so the folder can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::string target = file(name);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return target;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    found.push_back(entry.path().filename());
  std::sort(found.begin(), found.end());
  return found;
}

bool has_temporary_file(const std::string& folder) {
  for (const std::string& name : folder_entries(folder))
    if (name.starts_with(".tmp")) return true;
  return false;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Masking with 0777 drops the file type and the setuid, setgid and sticky bits, so a socket reads
// as 0600; after a failed stat the zeroed info gives 0.
unsigned mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

}  // namespace penvale::testing
