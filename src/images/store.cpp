#include "images/store.hpp"

#include <filesystem>
#include <system_error>

#include "common/utf8.hpp"
#include "documents/atomic_write.hpp"
#include "documents/path_rules.hpp"
#include "documents/revision.hpp"
#include "images/image_format.hpp"
#include "images/messages.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"
#include "platform/no_clobber_rename.hpp"
#include "platform/system_error.hpp"

namespace penvale::images {
namespace {

// The folder's own entry: "a/b/" would make lstat look through a link named b.
std::string without_trailing_slashes(std::string folder) {
  while (folder.size() > 1 && folder.ends_with('/')) folder.pop_back();
  return folder;
}

// Whether the regular file at `path` holds exactly `bytes` (compared by revision).
Result<bool> holds_same_bytes(const std::string& path, std::string_view bytes) {
  Result<platform::File> file = platform::open_regular_file(path);
  if (!file) return std::move(file).failure();
  // One byte more than the image is enough to tell a longer file apart.
  Result<std::string> content = file->read_up_to(bytes.size() + 1);
  if (!content) return std::move(content).failure();
  if (content->size() != bytes.size()) return false;
  return documents::content_revision(*content) == documents::content_revision(bytes);
}

Result<SavedImage> saved(const std::string& target, std::string_view bytes, bool reused) {
  return SavedImage{to_forward_slashes(utf8::lossy(target)), bytes.size(), reused};
}

// Steps 3 and 4: refuse a linked folder, then create it with its parents.
Status prepare_folder(const std::string& folder) {
  if (platform::file_metadata(folder)) {
    Result<platform::FileMetadata> own = platform::link_metadata(without_trailing_slashes(folder));
    if (!own) return std::move(own).failure();
    if (own->symbolic_link) return fail(messages::kLinkedFolder);
  }
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return platform::system_failure(error.value());
  return {};
}

}  // namespace

Result<SavedImage> store_image(const std::string& folder, std::string_view bytes,
                               const StoreSeams& seams) {
  if (bytes.empty() || bytes.size() > kMaxImageBytes) return fail(messages::kEmptyOrTooLarge);
  const std::optional<std::string_view> extension = image_extension(bytes);
  if (!extension) return fail(messages::kUnrecognisedFormat);
  // The answer is a path the page writes into the document; a folder that cannot be named
  // in UTF-8 would make it point at another file.
  if (!utf8::is_valid(folder)) return fail(messages::kInvalidFolder);
  if (documents::has_nul_byte(folder)) return fail(messages::kNulInFolder);

  if (Status prepared = prepare_folder(folder); !prepared) return prepared.failure();

  const std::string target = documents::join_path(
      folder, documents::content_revision(bytes) + "." + std::string(*extension));

  if (platform::file_metadata(target)) {
    Result<platform::FileMetadata> own = platform::link_metadata(target);
    if (!own) return std::move(own).failure();
    if (own->symbolic_link) return fail(messages::kNameTaken);
    Result<bool> same = holds_same_bytes(target, bytes);
    if (!same) return std::move(same).failure();
    if (!*same) return fail(messages::kNameTaken);
    return saved(target, bytes, true);
  }

  Result<documents::TemporaryFile> temporary = documents::create_temporary_file(folder, 0666);
  if (!temporary) return std::move(temporary).failure();
  if (Status written = temporary->file.write_all(bytes); !written) {
    platform::remove_file_quietly(temporary->path);
    return documents::failure_at_path(written.message(), temporary->path);
  }
  if (Status flushed = temporary->file.sync(); !flushed) {
    platform::remove_file_quietly(temporary->path);
    return flushed.failure();
  }
  if (seams.before_rename) seams.before_rename(target);
  const Status renamed = platform::rename_no_replace(temporary->path, target);
  if (renamed) {
    // The image is committed; a failed flush of the folder entry loses nothing it named.
    (void)platform::sync_folder(folder);
    return saved(target, bytes, false);
  }

  // Someone else created the name meanwhile: the same image is as good as ours.
  platform::remove_file_quietly(temporary->path);
  Result<platform::FileMetadata> existing = platform::file_metadata(target);
  if (!existing || !existing->regular) return renamed.failure();
  Result<bool> same = holds_same_bytes(target, bytes);
  if (!same) return std::move(same).failure();
  if (!*same) return renamed.failure();
  return saved(target, bytes, false);
}

}  // namespace penvale::images
