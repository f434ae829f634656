#pragma once

// The setup step: fixes the data directory and creates it, chooses the image folder, collects
// the start-up document paths and registers the one `Runtime`.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/host.hpp"
#include "common/result.hpp"

namespace penvale::app {

inline constexpr const char* kApplicationId = "com.lorvanti.penvale";
// Test data may only live below this folder (compared byte for byte).
inline constexpr std::string_view kTestDataPrefix = "/tmp/Workspace/任务临时区/";

// Where the user's folders are; each answers nothing when it cannot be found.
struct KnownFolders {
  std::function<std::optional<std::string>()> user_data;
  std::function<std::optional<std::string>()> pictures;
  std::function<std::optional<std::string>()> documents;

  // The system's folders (XDG).
  static KnownFolders system();
};

// `args` is the command line as the system gave it, the program's path first, and
// `working_directory` the folder it was started in, against which relative document paths are
// resolved (without one they are dropped). On success `Runtime` is registered; otherwise the
// message that ends the start.
Status setup_runtime(Host& host, const std::vector<std::string>& args,
                     const std::string& working_directory = {});
Status setup_runtime(Host& host, const std::vector<std::string>& args, const KnownFolders& folders,
                     const std::string& working_directory = {});

// `folder` and `name` joined with "/", unless `folder` already ends with one.
std::string join_folder(const std::string& folder, const std::string& name);

}  // namespace penvale::app
