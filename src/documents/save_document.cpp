/*
 * Saves a tab's text to its own file or to a new target, refusing when another tab has that file
 * open or when the disk no longer holds the revision the caller expects. save_document_file
 * resolves the path, checks it against the registry and the on-disk revision, picks the encoding,
 * writes atomically while hashing on another thread, and only then records the id's path and
 * label. document_changed compares the registered file's current revision with an expected one
 * without writing.
 */
#include "documents/save_document.hpp"

#include "common/alongside.hpp"
#include "common/utf8.hpp"
#include "documents/atomic_write.hpp"
#include "documents/encoding.hpp"
#include "documents/messages.hpp"
#include "documents/path_rules.hpp"
#include "platform/file_identity.hpp"

namespace penvale::documents {
namespace {

Result<std::string> resolve_target(const DocumentRegistry& registry, const DocumentId& id,
                                   const std::optional<std::string>& target) {
  // A Save As target goes through the full path rules; without one the registered path is used,
  // failing with kNotOpen for an unknown id.
  if (target) return validate_document_path(*target);
  return document_path(registry, id);
}

bool open_in_other_tab(const DocumentRegistry& registry, const DocumentId& id,
                       const std::string& target) {
  for (const auto& [other_id, entry] : registry.entries) {
    if (other_id != id && same_file(entry.path, target)) return true;
  }
  return false;
}

// Writes `bytes` to `path` and takes their revision at the same time: the write spends most of
// its time waiting for the disk to flush, long enough to hash a 32 MiB document.
Status write_and_hash(const std::string& path, std::string_view bytes, Revision& revision) {
  // Joined however this returns.
  std::jthread hashing =
      start_alongside([&revision, bytes] { revision = content_revision(bytes); });
  Status written = write_atomically(path, bytes);
  if (hashing.joinable()) hashing.join();
  return written;
}

}  // namespace

Result<BorrowedDocumentRecord> save_document_file(DocumentRegistry& registry, const DocumentId& id,
                                                  const std::optional<std::string>& target,
                                                  std::string_view text, std::string_view expected,
                                                  const std::optional<Revision>& target_revision) {
  auto resolved = resolve_target(registry, id, target);
  if (!resolved) return std::move(resolved).failure();
  const std::string& path = *resolved;

  if (open_in_other_tab(registry, id, path)) return fail(messages::kOpenInOtherTab);

  const auto own = registry.entries.find(id);
  // True for a plain save or a target naming this id's own file; such a save must match
  // `expected`, while any other existing target must match target_revision.
  const bool same = !target || (own != registry.entries.end() && same_file(own->second.path, path));

  std::string label(labels::kUtf8);
  if (!platform::file_metadata(path)) {
    // A registered file that has vanished is refused; a new target that does not exist is written
    // as UTF-8 with no revision check.
    if (same) return fail(messages::kOriginalMissing);
  } else {
    // Hashed in chunks: only the revision of the bytes on disk matters here.
    auto on_disk = file_revision(path);
    if (!on_disk) return std::move(on_disk).failure();
    if (!same && !target_revision) return fail(messages::kTargetExists);
    const std::string_view compare_with = same ? expected : std::string_view(*target_revision);
    if (*on_disk != compare_with) return fail(messages::kChangedOnDisk);
    // Only a save to the same existing file keeps its recorded encoding, such as gbk; every other
    // save writes UTF-8.
    if (same) label = own->second.encoding;
  }

  // UTF-8 is the text's own bytes: no need for an encoded copy.
  std::string encoded;
  if (label != labels::kUtf8) {
    auto bytes = encode_document(text, label);
    if (!bytes) return std::move(bytes).failure();
    encoded = std::move(*bytes);
  }
  const std::string_view bytes = label == labels::kUtf8 ? text : std::string_view(encoded);
  Revision revision;
  if (Status written = write_and_hash(path, bytes, revision); !written) return written.failure();

  // Reached only after a successful write, so on any failure above the registry is unchanged.
  registry.entries.insert_or_assign(id, OpenDocument{path, label});
  return BorrowedDocumentRecord{id, utf8::lossy(path), text, std::move(label), std::move(revision)};
}

Result<bool> document_changed(const DocumentRegistry& registry, const DocumentId& id,
                              std::string_view expected) {
  auto path = document_path(registry, id);
  if (!path) return std::move(path).failure();
  auto on_disk = file_revision(*path);
  if (!on_disk) return std::move(on_disk).failure();
  return *on_disk != expected;
}

}  // namespace penvale::documents
