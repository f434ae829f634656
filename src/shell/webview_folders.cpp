#include "shell/webview_folders.hpp"

#include <algorithm>
#include <filesystem>

#include "app/setup.hpp"
#include "platform/private_folder.hpp"
#include "shell/test_data.hpp"

namespace penvale::shell {

std::optional<WebviewFolders> webview_folders(const std::vector<std::string>& args,
                                              const std::string& user_data,
                                              const std::string& user_cache) {
  if (const auto test_dir = test_data_dir(args)) {
    const std::string data = app::join_folder(*test_dir, "webview");
    return WebviewFolders{data, app::join_folder(data, "cache")};
  }
  if (std::find(args.begin(), args.end(), "--test-data-dir") != args.end()) return std::nullopt;
  const std::string data_directory = app::join_folder(user_data, app::kApplicationId);
  return WebviewFolders{app::join_folder(data_directory, "webview"),
                        app::join_folder(user_cache, app::kApplicationId)};
}

void create_webview_folders(const WebviewFolders& folders) {
  // The page's storage holds text the user typed: the data directory is made private before
  // the web view would make it with the usual mode.
  const std::string data_directory = std::filesystem::path(folders.data).parent_path();
  for (const std::string& folder : {data_directory, folders.data, folders.cache})
    (void)platform::create_private_folder(folder);
}

}  // namespace penvale::shell
