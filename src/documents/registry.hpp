#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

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

}  // namespace penvale::documents
