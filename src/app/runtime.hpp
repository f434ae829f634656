#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/guarded.hpp"
#include "documents/read_ahead.hpp"
#include "documents/registry.hpp"

namespace penvale {

// The host's shared state, built once by `setup_runtime` and never torn down.
// No operation holds two of its mutexes at once, nor one across a dialog or a transfer.
struct Runtime {
  std::string image_dir_file;  // data directory + "image-directory.json"
  std::string drafts_file;     // data directory + "drafts.json"
  Guarded<std::string> image_dir;
  Guarded<documents::DocumentRegistry> registry;
  Guarded<std::vector<std::string>> pending_paths;  // PendingStartupPaths
  std::mutex recovery_lock;  // guards no data: serialises load_recovery and save_recovery
  // The start-up documents read on a worker before the page asks (locks on its own).
  documents::ReadAhead read_ahead;
};

}  // namespace penvale
