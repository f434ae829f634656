#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/result.hpp"

namespace penvale::documents {

// "file-N" for files the host opened; an untitled tab's own id after its first save.
using DocumentId = std::string;

struct OpenDocument {
  std::string path;      // canonical path, bytes as the system gave them
  std::string encoding;  // the EncodingLabel the document is written back in
};

// Which file and encoding belong to each open tab; never the text or the revision.
struct DocumentRegistry {
  std::unordered_map<DocumentId, OpenDocument> entries;
  std::uint64_t next_id = 0;  // incremented before each new id
};

// A copy of the id's path, or "文档未打开" when the registry holds no entry for it.
Result<std::string> document_path(const DocumentRegistry& registry, const DocumentId& id);

// Forgets the id's file; an id without an entry changes nothing.
void close_document_entry(DocumentRegistry& registry, const DocumentId& id);

}  // namespace penvale::documents
