/*
 * Command entry points for images. Each forwards to a store, download, folder or data-address
 * helper and turns a successful Result into the JSON the page receives. Failures are passed
 * through unchanged.
 */
#include "images/commands.hpp"

#include <string_view>

#include "common/json.hpp"
#include "images/download.hpp"
#include "images/folder_setting.hpp"
#include "images/image_data.hpp"
#include "images/store.hpp"

namespace penvale::images {

CommandResult save_image(Runtime& runtime, const std::vector<std::uint8_t>& bytes) {
  return save_image_bytes(
      runtime, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

CommandResult save_image_bytes(Runtime& runtime, std::string_view bytes) {
  // The image_dir lock is held for the whole store, so the folder cannot change mid-write and
  // concurrent stores run one after another.
  auto folder = runtime.image_dir.lock();
  Result<SavedImage> stored = store_image(*folder, bytes);
  if (!stored) return std::move(stored).failure();
  return saved_image_json(*stored);
}

CommandResult download_image(Runtime& runtime, const std::string& url, std::uint64_t max_bytes) {
  return run_blocking_job(
      "download_and_store_image", [&runtime, url, max_bytes]() -> CommandResult {
        Result<SavedImage> stored = download_and_store_image(runtime, url, max_bytes);
        if (!stored) return std::move(stored).failure();
        return saved_image_json(*stored);
      });
}

CommandResult image_directory(Runtime& runtime, Dialogs& dialogs, bool choose) {
  return choose_image_folder(runtime, dialogs, choose);
}

CommandResult read_image_data(const std::string& path) {
  Result<std::string> url = image_data_url(path);
  if (!url) return std::move(url).failure();
  return json::quote(*url);
}

}  // namespace penvale::images
