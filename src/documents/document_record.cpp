#include "documents/document_record.hpp"

namespace penvale::documents {
namespace {

// Room for the record with escapes that add up to a quarter of its text, so the answer is built
// in one buffer: a buffer outgrown halfway through a 32 MiB text is copied into one twice its
// size, whose fresh pages cost more than the copy. Line breaks and quotation marks of prose
// add a few percent; measuring them exactly would cost a pass over the text, and room that is
// reserved but never written costs nothing.
template <class Record>
std::size_t estimated_size(const Record& record) {
  return record.id.size() + json::quoted_size(record.path) + record.text.size() +
         record.text.size() / 4 + record.encoding.size() + record.revision.size() + 64;
}

template <class Record>
void write_record(json::Writer& writer, const Record& record) {
  writer.begin_object()
      .key("id")
      .string(record.id)
      .key("path")
      .string(record.path)
      .key("text")
      .string(record.text)
      .key("encoding")
      .string(record.encoding)
      .key("revision")
      .string(record.revision)
      .end_object();
}

template <class Record>
std::string serialize(const Record& record) {
  std::string out;
  out.reserve(estimated_size(record));
  json::Writer writer(out);
  write_record(writer, record);
  return out;
}

}  // namespace

void write_document_record(json::Writer& writer, const DocumentRecord& record) {
  write_record(writer, record);
}

std::string serialize_document_record(const DocumentRecord& record) {
  return serialize(record);
}

std::string serialize_document_record(const BorrowedDocumentRecord& record) {
  return serialize(record);
}

void write_document_list_json(std::string& out, const std::vector<DocumentRecord>& records) {
  std::size_t size = out.size() + 2;
  for (const DocumentRecord& record : records) size += estimated_size(record) + 1;
  out.reserve(size);
  json::Writer writer(out);
  writer.begin_array();
  for (const DocumentRecord& record : records) write_document_record(writer, record);
  writer.end_array();
}

std::string document_list_json(const std::vector<DocumentRecord>& records) {
  std::string out;
  write_document_list_json(out, records);
  return out;
}

Answer document_list_answer(std::vector<DocumentRecord> records, bool texts_beside) {
  if (!texts_beside) return Answer::success(document_list_json(records));
  Answer answer = Answer::success({});
  json::Writer writer(answer.body);
  writer.begin_array();
  for (std::size_t i = 0; i < records.size(); ++i) {
    DocumentRecord& record = records[i];
    if (record.text.size() < kTextBesideMin) {
      write_record(writer, record);
      continue;
    }
    write_record(writer, BorrowedDocumentRecord{record.id, record.path, std::string_view(),
                                                record.encoding, record.revision});
    std::string at = "/";
    at += std::to_string(i);
    at += "/text";
    answer.texts.push_back({std::move(at), std::move(record.text), true});
  }
  writer.end_array();
  return answer;
}

Answer document_record_answer(DocumentRecord record, bool texts_beside) {
  if (!texts_beside || record.text.size() < kTextBesideMin)
    return Answer::success(serialize_document_record(record));
  Answer answer = Answer::success(serialize_document_record(BorrowedDocumentRecord{
      record.id, record.path, std::string_view(), record.encoding, record.revision}));
  answer.texts.push_back({"/text", std::move(record.text)});
  return answer;
}

std::string document_record_or_null_json(const std::optional<DocumentRecord>& record) {
  return record ? serialize_document_record(*record) : std::string("null");
}

}  // namespace penvale::documents
