#pragma once

// The user's folders by the XDG rules, read afresh on every call (nothing is cached, so a
// changed environment is seen at once). Each answers nothing when the folder cannot be found.

#include <optional>
#include <string>
#include <vector>

namespace penvale::platform {

// $HOME when it is an absolute path, else the home folder of the password database.
std::optional<std::string> home_folder();

// $XDG_DATA_HOME when it is an absolute path, else the home folder + "/.local/share".
std::optional<std::string> user_data_folder();

// Where desktop entries are found, most important first: the user data folder, then each
// absolute folder of $XDG_DATA_DIRS (when it names none, /usr/local/share and /usr/share), each
// joined with "applications".
std::vector<std::string> application_folders();

// XDG_PICTURES_DIR of user-dirs.dirs; where it is not configured, the home folder + "/Pictures".
std::optional<std::string> pictures_folder();

// XDG_DOCUMENTS_DIR of user-dirs.dirs; where it is not configured, the home folder + "/Documents".
std::optional<std::string> documents_folder();

}  // namespace penvale::platform
