#include "images/folder_setting.hpp"

#include <filesystem>
#include <system_error>

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "documents/atomic_write.hpp"
#include "documents/path_rules.hpp"
#include "images/messages.hpp"
#include "platform/system_error.hpp"

namespace penvale::images {
namespace {

CommandResult folder_in_force(Runtime& runtime) {
  std::string folder = *runtime.image_dir.lock();
  return json::quote(utf8::lossy(folder));
}

}  // namespace

CommandResult choose_image_folder(Runtime& runtime, Dialogs& dialogs, bool choose) {
  if (!choose) return folder_in_force(runtime);

  // No lock while the picker is open.
  std::optional<Result<std::string>> picked = dialogs.pick_folder();
  if (!picked) return folder_in_force(runtime);
  if (!*picked) return picked->failure();
  const std::string& folder = picked->value();
  if (documents::has_nul_byte(folder)) return fail(messages::kNulInFolder);
  // A name that is not UTF-8 could not be written to the setting file as itself.
  if (!folder.starts_with('/') || !utf8::is_valid(folder)) return fail(messages::kInvalidFolder);

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return platform::system_failure(error.value());

  {
    // The file and the folder in force change together, so two overlapping changes can
    // never leave them naming different folders. The write is one small file.
    auto in_force = runtime.image_dir.lock();
    if (Status written = documents::write_atomically(runtime.image_dir_file, json::quote(folder),
                                                     documents::FileAccess::kPrivate);
        !written)
      return written.failure();
    *in_force = folder;
  }
  return folder_in_force(runtime);
}

}  // namespace penvale::images
