#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "documents/document_record.hpp"
#include "documents/registry.hpp"
#include "documents/revision.hpp"

namespace penvale::documents {

// Writes `text` for the tab `id` to `target` (its own file when none), refusing to overwrite
// a change the page has not seen; updates the registry after the file was replaced. The
// caller holds the registry lock. `target_revision` is the revision the caller read from an
// existing chosen target just before. The answered record borrows `text`.
Result<BorrowedDocumentRecord> save_document_file(DocumentRegistry& registry, const DocumentId& id,
                                                  const std::optional<std::string>& target,
                                                  std::string_view text, std::string_view expected,
                                                  const std::optional<Revision>& target_revision);

// Whether the id's file no longer has the revision `expected` (an empty one always differs).
Result<bool> document_changed(const DocumentRegistry& registry, const DocumentId& id,
                              std::string_view expected);

}  // namespace penvale::documents
