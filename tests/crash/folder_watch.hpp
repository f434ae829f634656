#pragma once

// Watches one folder for temporary files (names beginning ".tmp") being created and renamed
// or removed, so that a kill can be aimed at the time a write's temporary file exists.

#include <chrono>
#include <optional>
#include <string>

namespace penvale::crash {

class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool ok() const { return descriptor_ >= 0; }

  // Waits until a temporary file is created; answers its name.
  std::optional<std::string> wait_created(std::chrono::seconds timeout);
  // Waits until the temporary file `name` is renamed away or removed.
  bool wait_gone(const std::string& name, std::chrono::seconds timeout);

 private:
  // Waits for the next event on a temporary file among `mask`; answers its name.
  std::optional<std::string> next(unsigned mask, const std::string* name,
                                  std::chrono::seconds timeout);

  int descriptor_ = -1;
  std::string pending_;  // events read but not yet looked at
};

}  // namespace penvale::crash
