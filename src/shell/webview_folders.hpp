#pragma once

// Where the web view keeps the page's storage and its cache between runs.

#include <optional>
#include <string>
#include <vector>

namespace penvale::shell {

struct WebviewFolders {
  std::string data;  // in the program's data directory
  std::string cache;
};

// In the test data directory in test-data mode, else in the user's data and cache folders
// (`user_data` and `user_cache`). Nothing for a start that the setup step will refuse, which
// keeps nothing.
std::optional<WebviewFolders> webview_folders(const std::vector<std::string>& args,
                                              const std::string& user_data,
                                              const std::string& user_cache);

// Creates the folders, and the data directory that holds the data folder, private to the user.
// A folder that cannot be created is left to the web view, which then keeps nothing there.
void create_webview_folders(const WebviewFolders& folders);

}  // namespace penvale::shell
