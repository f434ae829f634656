#pragma once

#include <cstdint>
#include <string>

#include "common/result.hpp"
#include "documents/document_record.hpp"
#include "documents/read_ahead.hpp"
#include "documents/registry.hpp"

namespace penvale::documents {

// The largest document file that is read: 32 MiB.
inline constexpr std::uint64_t kMaxDocumentBytes = 33554432;

// Reads, decodes and registers the document at `path` (the caller holds the registry lock).
// The registry changes only on success; a file already registered keeps its id. With `ahead`,
// a read made ahead of the request stands in for reading the file when it is still valid.
Result<DocumentRecord> open_document(DocumentRegistry& registry, const std::string& path,
                                     ReadAhead* ahead = nullptr);

}  // namespace penvale::documents
