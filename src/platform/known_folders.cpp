/*
 * Finds the user's standard folders by the XDG rules. Home comes from an absolute $HOME, else from
 * the password database. The config and data folders come from their XDG variables, else from
 * fixed places below home. Pictures and documents come from the last matching line of
 * user-dirs.dirs, else from home plus a fixed name. application_folders lists the user data folder
 * first and then the system ones, each with "applications" appended.
 */
#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace penvale::platform {
namespace {

std::string join(const std::string& folder, std::string_view name) {
  // No second slash when the folder already ends in one: "/" and "x" give "/x".
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

// An environment variable that names an absolute path; the XDG rules ignore relative ones.
std::optional<std::string> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_password_database() {
  // sysconf gives -1 when there is no fixed limit, and 16384 bytes are used then; a buffer too
  // small makes getpwuid_r fail, which counts as no home.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A return of 0 with `found` null means the uid has no entry.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::string(found->pw_dir);
}

std::optional<std::string> config_folder() {
  if (auto configured = absolute_from_environment("XDG_CONFIG_HOME")) return configured;
  if (auto home = home_folder()) return join(*home, ".config");
  return std::nullopt;
}

void skip_blanks(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

// The folder that one line of user-dirs.dirs sets for `key` (e.g. "PICTURES_DIR"), read the
// way GLib reads it: XDG_<key> = "<value>", the value either "$HOME..." or an absolute path,
// without escapes, one trailing "/" dropped.
std::optional<std::string> folder_of_line(std::string_view line, std::string_view key,
                                          const std::optional<std::string>& home) {
  skip_blanks(line);
  if (!line.starts_with("XDG_")) return std::nullopt;
  line.remove_prefix(4);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks(line);
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks(line);
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  // Only a literal "$HOME" prefix is expanded; any other value must already be absolute.
  const bool below_home = line.starts_with("$HOME");
  if (below_home)
    line.remove_prefix(5);
  else if (!line.starts_with('/'))
    return std::nullopt;
  // The last quote on the line ends the value.
  const std::size_t closing = line.rfind('"');
  if (closing == std::string_view::npos) return std::nullopt;
  line = line.substr(0, closing);
  // One trailing slash goes: "$HOME/Pictures/" leaves "/Pictures", and "/" alone becomes empty and
  // is returned as "/".
  if (line.ends_with('/')) line.remove_suffix(1);
  if (!below_home) return line.empty() ? std::string("/") : std::string(line);
  if (!home) return std::nullopt;
  // "$HOME" or "$HOME/" names home itself.
  if (line.empty()) return *home;
  // The leading slash is dropped before joining: home "/home/u" and "/Pictures" give
  // "/home/u/Pictures".
  if (line.starts_with('/')) line.remove_prefix(1);
  return join(*home, line);
}

// The XDG user folder `key` as configured in user-dirs.dirs (the last setting counts).
std::optional<std::string> configured_user_folder(std::string_view key) {
  const auto config = config_folder();
  if (!config) return std::nullopt;
  std::ifstream file(*config + "/user-dirs.dirs");
  if (!file) return std::nullopt;
  const auto home = home_folder();
  std::optional<std::string> folder;
  std::string line;
  // Every line is checked, so a later setting for the key replaces an earlier one.
  while (std::getline(file, line)) {
    if (auto found = folder_of_line(line, key, home)) folder = std::move(found);
  }
  return folder;
}

std::optional<std::string> user_folder(std::string_view key, const char* fallback_name) {
  if (auto configured = configured_user_folder(key)) return configured;
  if (auto home = home_folder()) return join(*home, fallback_name);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> home_folder() {
  if (auto home = absolute_from_environment("HOME")) return home;
  return home_from_password_database();
}

std::optional<std::string> user_data_folder() {
  if (auto configured = absolute_from_environment("XDG_DATA_HOME")) return configured;
  if (auto home = home_folder()) return join(*home, ".local/share");
  return std::nullopt;
}

std::vector<std::string> application_folders() {
  std::vector<std::string> data_folders;
  if (auto user = user_data_folder()) data_folders.push_back(std::move(*user));
  std::vector<std::string> system;
  const char* listed = std::getenv("XDG_DATA_DIRS");
  std::string_view rest = listed == nullptr ? std::string_view() : std::string_view(listed);
  // Entries are split on ':' and relative or empty ones are dropped: "/a::rel:/b" keeps "/a" and
  // "/b".
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (entry.starts_with('/')) system.emplace_back(entry);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  // The defaults apply when XDG_DATA_DIRS is unset or lists no absolute entry.
  if (system.empty()) system = {"/usr/local/share", "/usr/share"};
  data_folders.insert(data_folders.end(), system.begin(), system.end());
  std::vector<std::string> folders;
  // The user data folder comes first, so its applications folder precedes the system ones.
  for (const std::string& folder : data_folders) folders.push_back(join(folder, "applications"));
  return folders;
}

std::optional<std::string> pictures_folder() {
  return user_folder("PICTURES_DIR", "Pictures");
}

std::optional<std::string> documents_folder() {
  return user_folder("DOCUMENTS_DIR", "Documents");
}

}  // namespace penvale::platform
