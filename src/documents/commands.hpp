#pragma once

// The five document commands. Arguments arrive decoded by the dispatcher; each body answers
// compact JSON text or one message.

#include <string>
#include <vector>

#include "app/command.hpp"
#include "app/host.hpp"
#include "documents/document_record.hpp"

namespace penvale::documents {

// Main thread. Array of DocumentRecord in the order of `paths`. The start-up documents come
// from the runtime's read-ahead while it holds them unchanged.
CommandResult read_documents(Runtime& runtime, const std::vector<std::string>& paths);
Result<std::vector<DocumentRecord>> read_document_records(Runtime& runtime,
                                                          const std::vector<std::string>& paths);
// Worker thread (waits for the open dialog). Array of DocumentRecord; empty when cancelled.
CommandResult pick_documents(Runtime& runtime, Dialogs& dialogs);
Result<std::vector<DocumentRecord>> pick_document_records(Runtime& runtime, Dialogs& dialogs);
// Main thread. true when the file changed since `expected`.
CommandResult check_document(Runtime& runtime, const std::string& id, const std::string& expected);
// Main thread. Always null.
CommandResult close_document(Runtime& runtime, const std::string& id);
// Worker thread (may wait for the save dialog). DocumentRecord, or null when cancelled.
CommandResult save_document(Runtime& runtime, Dialogs& dialogs, const std::string& id,
                            const std::string& text, const std::string& expected, bool save_as);
// The same save; the record (nothing when cancelled) holds a view of `text`.
Result<std::optional<BorrowedDocumentRecord>> save_document_record(
    Runtime& runtime, Dialogs& dialogs, const std::string& id, const std::string& text,
    const std::string& expected, bool save_as);

}  // namespace penvale::documents
