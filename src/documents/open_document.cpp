#include "documents/open_document.hpp"

#include "common/utf8.hpp"
#include "documents/encoding.hpp"
#include "documents/messages.hpp"
#include "documents/path_rules.hpp"
#include "documents/revision.hpp"
#include "platform/file.hpp"
#include "platform/file_identity.hpp"

namespace penvale::documents {
namespace {

DocumentId id_for(DocumentRegistry& registry, const std::string& canonical) {
  for (const auto& [id, entry] : registry.entries) {
    if (same_file(entry.path, canonical)) return id;
  }
  return "file-" + std::to_string(++registry.next_id);
}

}  // namespace

Result<DocumentRecord> open_document(DocumentRegistry& registry, const std::string& path,
                                     ReadAhead* ahead) {
  auto canonical = validate_document_path(path);
  if (!canonical) return std::move(canonical).failure();

  // The size limit comes before the file is opened: a file over it is refused also when it
  // could not be opened.
  auto metadata = platform::file_metadata(*canonical);
  if (!metadata) return std::move(metadata).failure();
  if (metadata->size > kMaxDocumentBytes) return fail(messages::kFileTooLarge);

  // Only that same regular file, and never more than one byte past the limit: a FIFO or a
  // device named like a document must neither block nor fill the memory.
  auto file = platform::open_regular_file(*canonical, *metadata);
  if (!file) return std::move(file).failure();
  if (file->size() > kMaxDocumentBytes) return fail(messages::kFileTooLarge);

  std::optional<DocumentRead> read;
  if (ahead != nullptr) {
    if (const auto now = file->stamp()) read = ahead->take(path, *canonical, *now);
  }
  if (!read) {
    auto bytes = file->read_up_to(kMaxDocumentBytes + 1);
    if (!bytes) return std::move(bytes).failure();
    if (bytes->size() > kMaxDocumentBytes) return fail(messages::kFileTooLarge);
    Revision revision = content_revision(*bytes);
    auto decoded = decode_document(std::move(*bytes));
    if (!decoded) return std::move(decoded).failure();
    read = DocumentRead{{}, {}, std::move(revision), std::move(*decoded)};
  }
  auto& decoded = read->decoded;
  auto& revision = read->revision;

  DocumentId id = id_for(registry, *canonical);
  std::string encoding(decoded.label);
  registry.entries.insert_or_assign(id, OpenDocument{*canonical, encoding});
  return DocumentRecord{std::move(id), utf8::lossy(*canonical), std::move(decoded.text),
                        std::move(encoding), std::move(revision)};
}

}  // namespace penvale::documents
