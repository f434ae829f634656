#pragma once

#include <dirent.h>

#include <string>
#include <string_view>
#include <vector>

namespace penvale::testing {

inline constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// `size` bytes that the store takes for a PNG image; `seed` makes different contents.
inline std::string png_bytes(std::size_t size, char seed = 'a') {
  std::string bytes(kPngSignature.substr(0, std::min(size, kPngSignature.size())));
  for (std::size_t i = bytes.size(); i < size; ++i)
    bytes.push_back(static_cast<char>(seed + static_cast<char>(i % 7)));
  return bytes;
}

// The names in a folder, without "." and "..".
inline std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

inline bool has_temporary_file(const std::string& folder) {
  for (const std::string& name : folder_entries(folder))
    if (name.starts_with(".tmp")) return true;
  return false;
}

}  // namespace penvale::testing
