/*
 * Looks up and removes registry entries by id; document_path returns a copy of the stored
 * canonical path, or the kNotOpen failure.
 */
#include "documents/registry.hpp"

#include "documents/messages.hpp"

namespace penvale::documents {

Result<std::string> document_path(const DocumentRegistry& registry, const DocumentId& id) {
  const auto found = registry.entries.find(id);
  if (found == registry.entries.end()) return fail(messages::kNotOpen);
  return found->second.path;
}

void close_document_entry(DocumentRegistry& registry, const DocumentId& id) {
  registry.entries.erase(id);
}

}  // namespace penvale::documents
