/*
 * Implements the document commands over the runtime's registry. The string-answering commands wrap
 * the record-answering ones, turning the records into JSON or passing the failure on. Input checks
 * (path count, NUL bytes, text size) run before any lock is taken. The registry is locked only
 * around registry work, and no lock is held while the file dialogs are open or a chosen save
 * target is read. Opening stops at the first failure and answers that failure, with none of the
 * records opened before it.
 */
#include "documents/commands.hpp"

#include <algorithm>
#include <optional>

#include "common/utf8.hpp"
#include "documents/document_record.hpp"
#include "documents/messages.hpp"
#include "documents/open_document.hpp"
#include "documents/path_rules.hpp"
#include "documents/save_document.hpp"
#include "platform/file_identity.hpp"
#include "platform/known_folders.hpp"

namespace penvale::documents {
namespace {

// A read of more paths than this is refused whole, with kTooManyPaths, before any path is looked
// at.
constexpr std::size_t kMaxPathsPerRead = 100;
constexpr const char* kUntitledName = "未命名.md";

// The name the save dialog suggests: the file's own name on Save As, else the untitled one.
std::string suggested_name(const std::optional<std::string>& path, bool save_as) {
  // Only Save As of a document that already has a file reuses its name, and a name that is not
  // valid UTF-8 falls back to kUntitledName.
  if (save_as && path) {
    const auto parts = split_last_component(*path);
    if (parts && utf8::is_valid(parts->name)) return std::string(parts->name);
  }
  return kUntitledName;
}

// Where the save dialog starts: the document's own folder, as editors on this desktop do; for a
// tab without a file the Documents folder. Nothing (no home folder known) leaves it to the dialog.
std::optional<std::string> starting_folder(const std::optional<std::string>& path) {
  // A path that cannot be split, or whose folder part is empty, falls through to the Documents
  // folder.
  if (path) {
    if (const auto parts = split_last_component(*path); parts && !parts->folder.empty())
      return std::string(parts->folder);
  }
  return platform::documents_folder();
}

// Paths are refused for a NUL byte before the registry is locked or any file is looked at.
Status refuse_nul_bytes(const std::vector<std::string>& paths) {
  // One path with a NUL byte fails the whole list.
  for (const std::string& path : paths)
    if (has_nul_byte(path)) return fail(messages::kNulInPath);
  return {};
}

}  // namespace

Result<std::vector<DocumentRecord>> read_document_records(Runtime& runtime,
                                                          const std::vector<std::string>& paths) {
  if (paths.size() > kMaxPathsPerRead) return fail(messages::kTooManyPaths);
  if (Status clean = refuse_nul_bytes(paths); !clean) return clean.failure();
  ReadAhead& ahead = runtime.read_ahead;
  // If any path is one the read-ahead expects, the whole call counts as the start-up read and
  // every open may take its content from the read-ahead; otherwise none does.
  const bool start_up = std::any_of(paths.begin(), paths.end(),
                                    [&](const std::string& path) { return ahead.expects(path); });
  std::vector<DocumentRecord> records;
  records.reserve(paths.size());
  Status opened;
  {
    auto registry = runtime.registry.lock();
    // The first failure is kept in `opened` and the loop stops, so that failure is answered only
    // after the lock is released and the read-ahead is finished.
    for (const std::string& path : paths) {
      auto record = open_document(*registry, path, start_up ? &ahead : nullptr);
      if (!record) {
        opened = std::move(record).failure();
        break;
      }
      records.push_back(std::move(*record));
    }
  }
  // The page's start-up has asked: whatever it did not ask for is not kept for later.
  if (start_up) ahead.finish();
  if (!opened) return opened.failure();
  return records;
}

CommandResult read_documents(Runtime& runtime, const std::vector<std::string>& paths) {
  auto records = read_document_records(runtime, paths);
  if (!records) return std::move(records).failure();
  return document_list_json(*records);
}

Result<std::vector<DocumentRecord>> pick_document_records(Runtime& runtime, Dialogs& dialogs) {
  auto chosen = dialogs.open_documents();
  // A dialog that answers nothing was cancelled, which gives an empty list rather than a failure.
  if (!chosen) return std::vector<DocumentRecord>{};
  // Every path the dialog gave is checked for a NUL byte before the lock; a path the dialog failed
  // to give is answered as a failure when the loop reaches it, in dialog order.
  for (const Result<std::string>& path : *chosen)
    if (path && has_nul_byte(*path)) return fail(messages::kNulInPath);
  std::vector<DocumentRecord> records;
  records.reserve(chosen->size());
  {
    auto registry = runtime.registry.lock();
    for (const Result<std::string>& path : *chosen) {
      if (!path) return path.failure();
      auto record = open_document(*registry, *path);
      if (!record) return std::move(record).failure();
      records.push_back(std::move(*record));
    }
  }
  return records;
}

CommandResult pick_documents(Runtime& runtime, Dialogs& dialogs) {
  auto records = pick_document_records(runtime, dialogs);
  if (!records) return std::move(records).failure();
  return document_list_json(*records);
}

CommandResult check_document(Runtime& runtime, const std::string& id, const std::string& expected) {
  auto registry = runtime.registry.lock();
  // document_changed compares the file against `expected`, and its answer becomes the JSON literal
  // true or false.
  const auto changed = document_changed(*registry, id, expected);
  if (!changed) return changed.failure();
  return std::string(*changed ? "true" : "false");
}

CommandResult close_document(Runtime& runtime, const std::string& id) {
  auto registry = runtime.registry.lock();
  close_document_entry(*registry, id);
  return std::string("null");
}

Result<std::optional<BorrowedDocumentRecord>> save_document_record(
    Runtime& runtime, Dialogs& dialogs, const std::string& id, const std::string& text,
    const std::string& expected, bool save_as) {
  using Saved = std::optional<BorrowedDocumentRecord>;
  // Text larger than kMaxDocumentBytes is refused before any lock or dialog.
  if (text.size() > kMaxDocumentBytes) return fail(messages::kTextTooLarge);

  std::optional<std::string> own_path;
  {
    auto registry = runtime.registry.lock();
    // The lock covers only the lookup. A document without a path leaves own_path empty, which
    // makes even a plain save ask for a target.
    if (auto path = document_path(*registry, id)) own_path = std::move(*path);
  }

  // No lock is held while the dialog is open or the chosen file is read.
  std::optional<std::string> target;
  std::optional<Revision> target_revision;
  // For a plain save of a document that has a file, target stays empty and save_document_file is
  // given no target.
  if (save_as || !own_path) {
    auto chosen =
        dialogs.save_document(suggested_name(own_path, save_as), starting_folder(own_path));
    // An empty outer value means the dialog was cancelled, so the answer is nothing rather than a
    // failure.
    if (!chosen) return Saved();
    if (!*chosen) return chosen->failure();
    target = std::move(chosen->value());
    if (has_nul_byte(*target)) return fail(messages::kNulInPath);
    // Only an existing target gets a revision, and a new file leaves target_revision empty; a
    // failed revision read fails the save before the registry is locked.
    if (platform::file_metadata(*target)) {
      auto revision = file_revision(*target);
      if (!revision) return std::move(revision).failure();
      target_revision = std::move(*revision);
    }
  }

  // The registry is locked again only for the save itself, and the lambda ends the lock before the
  // record is returned.
  auto record = [&] {
    auto registry = runtime.registry.lock();
    return save_document_file(*registry, id, target, text, expected, target_revision);
  }();
  if (!record) return std::move(record).failure();
  return Saved(std::move(*record));
}

CommandResult save_document(Runtime& runtime, Dialogs& dialogs, const std::string& id,
                            const std::string& text, const std::string& expected, bool save_as) {
  auto saved = save_document_record(runtime, dialogs, id, text, expected, save_as);
  if (!saved) return std::move(saved).failure();
  // A cancelled save answers the JSON literal null.
  return *saved ? serialize_document_record(**saved) : std::string("null");
}

}  // namespace penvale::documents
