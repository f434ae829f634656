/*
 * Builds the host's Runtime from the command line and the user's folders, then registers it with
 * the Host. setup_runtime first chooses the data directory (a test switch or the user data folder)
 * and creates it as a private folder. It then derives the setting and drafts file names from it,
 * settles the image folder from the default chain and any setting file, and stores the start-up
 * document paths. Each failure returns its message before register_runtime is reached, so a failed
 * setup leaves nothing registered.
 */
#include "app/setup.hpp"

#include <memory>

#include "app/messages.hpp"
#include "app/startup_paths.hpp"
#include "common/json.hpp"
#include "documents/path_rules.hpp"
#include "platform/file.hpp"
#include "platform/known_folders.hpp"
#include "platform/private_folder.hpp"

namespace penvale::app {
namespace {

constexpr const char* kTestDataSwitch = "--test-data-dir";

struct DataDirectory {
  std::string path;
  bool test_mode = false;
};

// The path must be absolute and begin with kTestDataPrefix byte for byte; since that prefix ends
// with a slash, a sibling folder whose name merely begins the same way does not pass.
bool is_isolated_test_directory(const std::string& path) {
  return path.starts_with('/') && path.size() >= kTestDataPrefix.size() &&
         path.starts_with(kTestDataPrefix);
}

Result<DataDirectory> choose_data_directory(const std::vector<std::string>& args,
                                            const KnownFolders& folders) {
  // Only the first --test-data-dir counts, and the argument after it is taken as the folder
  // whatever it looks like; a switch given as the last argument fails with the missing-directory
  // message.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kTestDataSwitch) continue;
    if (i + 1 == args.size()) return fail(messages::kMissingTestDataDir);
    if (!is_isolated_test_directory(args[i + 1])) return fail(messages::kTestDataNotIsolated);
    return DataDirectory{args[i + 1], true};
  }
  const auto user_data = folders.user_data();
  if (!user_data) return fail(messages::kUnknownDataFolder);
  return DataDirectory{join_folder(*user_data, kApplicationId), false};
}

// Test mode keeps images inside the data directory; otherwise the Pictures folder, then the
// Documents folder, each with a Penvale subfolder.
Result<std::string> default_image_folder(const DataDirectory& data, const KnownFolders& folders) {
  if (data.test_mode) return join_folder(data.path, "images");
  if (auto pictures = folders.pictures()) return join_folder(*pictures, "Penvale");
  if (auto documents = folders.documents()) return join_folder(*documents, "Penvale");
  return fail(messages::kUnknownImageFolder);
}

// The folder named by the setting file, when it holds exactly one JSON string that is an
// absolute path; anything else is ignored without a word.
std::optional<std::string> configured_image_folder(const std::string& setting_file) {
  auto file = platform::open_regular_file(setting_file);
  if (!file) return std::nullopt;
  std::string bytes;
  // A file that cannot be read to its end counts as no setting.
  if (!file->read_chunks([&bytes](std::string_view chunk) { bytes.append(chunk); }))
    return std::nullopt;
  auto value = json::parse_strict(bytes);
  if (!value || !value->is_string()) return std::nullopt;
  std::string folder = std::move(value->get_ref<std::string&>());
  // A NUL would cut the path short at the system call and name another folder.
  if (!folder.starts_with('/') || documents::has_nul_byte(folder)) return std::nullopt;
  return folder;
}

}  // namespace

KnownFolders KnownFolders::system() {
  return {platform::user_data_folder, platform::pictures_folder, platform::documents_folder};
}

// Example: "/a/" or "/a" with "b" both give "/a/b"; an empty folder gives "/b".
std::string join_folder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

Status setup_runtime(Host& host, const std::vector<std::string>& args,
                     const std::string& working_directory) {
  return setup_runtime(host, args, KnownFolders::system(), working_directory);
}

Status setup_runtime(Host& host, const std::vector<std::string>& args, const KnownFolders& folders,
                     const std::string& working_directory) {
  auto data = choose_data_directory(args, folders);
  if (!data) return std::move(data).failure();
  // It holds the text of unsaved documents, private ones among them.
  if (auto created = platform::create_private_folder(data->path); !created) return created;

  auto runtime = std::make_unique<Runtime>();
  runtime->image_dir_file = join_folder(data->path, "image-directory.json");
  auto image_folder = default_image_folder(*data, folders);
  if (!image_folder) return std::move(image_folder).failure();
  // The default is computed before the setting is read, so a system with neither a Pictures nor a
  // Documents folder fails even when a valid setting file exists.
  if (auto configured = configured_image_folder(runtime->image_dir_file))
    *image_folder = std::move(*configured);
  *runtime->image_dir.lock() = std::move(*image_folder);
  runtime->drafts_file = join_folder(data->path, "drafts.json");

  *runtime->pending_paths.lock() = openable_arguments(args, working_directory);

  // A Host that already holds a Runtime discards this one.
  host.register_runtime(std::move(runtime));
  return {};
}

}  // namespace penvale::app
