#pragma once

// What the host answers for one open document, and its JSON forms.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "common/json.hpp"
#include "documents/registry.hpp"
#include "documents/revision.hpp"

namespace penvale::documents {

template <class Text>
struct BasicDocumentRecord {
  DocumentId id;
  std::string path;      // the canonical path as UTF-8, U+FFFD for bytes that are not
  Text text;             // decoded, without byte-order mark, line endings as in the file
  std::string encoding;  // the EncodingLabel
  Revision revision;     // of all bytes of the file, mark included
};

using DocumentRecord = BasicDocumentRecord<std::string>;
// A record whose text belongs to the caller: a save answers the page's own text, and a copy
// of a 32 MiB text would cost as much as the rest of the answer.
using BorrowedDocumentRecord = BasicDocumentRecord<std::string_view>;

// Appends the record as an object (keys id, path, text, encoding, revision) to `writer`.
void write_document_record(json::Writer& writer, const DocumentRecord& record);

// The record as one compact JSON object.
std::string serialize_document_record(const DocumentRecord& record);
std::string serialize_document_record(const BorrowedDocumentRecord& record);

// Appends the records as a JSON array, in list order, to `out`.
void write_document_list_json(std::string& out, const std::vector<DocumentRecord>& records);

// The records as a compact JSON array ("[]" when there are none).
std::string document_list_json(const std::vector<DocumentRecord>& records);

// Texts of at least this many bytes travel beside the answer's JSON when the bridge allows it:
// below it the JSON string costs less than the extra fetch.
inline constexpr std::size_t kTextBesideMin = 256 * 1024;

// The answer of `document_list_json`; with `texts_beside`, each text of at least
// kTextBesideMin bytes is moved out of the records into the answer's `texts`, with its head.
Answer document_list_answer(std::vector<DocumentRecord> records, bool texts_beside);

// The answer of `serialize_document_record`; with `texts_beside`, a text of at least
// kTextBesideMin bytes is moved out of the record into the answer's `texts`.
Answer document_record_answer(DocumentRecord record, bool texts_beside);

// The record's object, or null.
std::string document_record_or_null_json(const std::optional<DocumentRecord>& record);

}  // namespace penvale::documents
