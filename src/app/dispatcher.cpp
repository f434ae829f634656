/*
 * Maps each page request name to a body and a way of running it, and runs it. command_dispatcher
 * looks the name up in kCommands, then calls the body at once or moves the request into a task for
 * the worker pool or the ordered recovery lane. Each body decodes its keys with app::Arguments in
 * its listed order, answers the first failure, and calls the documents, images, recovery or app
 * code; answered adapts the bodies that give a CommandResult. Several bodies clear
 * request.arguments once it is decoded, so a large text is not held while the work runs.
 */
#include "app/dispatcher.hpp"

#include <algorithm>
#include <string_view>

#include "app/arguments.hpp"
#include "app/links.hpp"
#include "app/startup_paths.hpp"
#include "documents/commands.hpp"
#include "images/commands.hpp"
#include "recovery/commands.hpp"

namespace penvale {
namespace {

// Decodes the arguments of `request` (the first failure is the answer) and runs the body.
using CommandBody = Answer (*)(Host& host, Request& request);

// How a command is run, chosen per entry in kCommands; only in_order entries share the lane that
// keeps their order.
enum class Runs {
  on_main,   // at once, inside the dispatcher call
  as_task,   // on the worker pool
  in_order,  // on the worker pool, after the requests of its lane that came before it
};

// One row of kCommands: the wire name the request must match exactly, how it runs, and its body.
struct Command {
  std::string_view name;
  Runs runs;
  CommandBody run;
};

// A failure becomes a refusal answer with its message, and a success becomes an ok answer with the
// JSON text; neither carries detached texts.
Answer answer_of(CommandResult result) {
  if (!result) return Answer::failure(std::move(result).failure().message);
  return Answer::success(std::move(result).value());
}

// A body whose answer is plain JSON text.
template <CommandResult (*body)(Host&, Request&)>
Answer answered(Host& host, Request& request) {
  // Lets bodies that answer plain JSON sit in kCommands beside the ones that build an Answer,
  // because each entry holds the same function pointer type.
  return answer_of(body(host, request));
}

// Records as the answer: their large texts beside the JSON where the bridge can carry them.
Answer records_answer(Result<std::vector<documents::DocumentRecord>> records,
                      const Request& request) {
  if (!records) return Answer::failure(records.message());
  return documents::document_list_answer(std::move(*records), request.texts_beside);
}

// Moves request.texts into the Arguments, so request.texts is empty afterwards; anything that
// needs the texts must look at them first.
app::Arguments arguments_of(Request& request) {
  return app::Arguments(request.name, request.arguments, request.raw_arguments,
                        std::move(request.texts));
}

CommandResult run_open_link(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto url = args.string("url");
  if (!url) return url.failure();
  return app::open_link(host, *url);
}

CommandResult run_save_image(Host& host, Request& request) {
  // With no detached texts, the byte array may be scanned straight from the text. Detached texts
  // need Arguments to put them back first.
  auto bytes =
      request.texts.empty()
          ? app::decode_byte_array(request.name, "bytes", request.arguments, request.raw_arguments)
          : arguments_of(request).byte_array("bytes");
  if (!bytes) return bytes.failure();
  // The text may be tens of megabytes: it is not needed any more.
  request.arguments = {};
  return images::save_image(host.runtime(), *bytes);
}

CommandResult run_startup_paths(Host& host, Request&) {
  return app::startup_paths(host);
}

Answer run_save_document(Host& host, Request& request) {
  // The page still holds a text it sent as bytes: the answer names it instead of carrying it.
  const bool text_echoed = request.texts_beside &&
                           std::any_of(request.texts.begin(), request.texts.end(),
                                       [](const DetachedText& text) { return text.at == "/text"; });
  // text_echoed is worked out above because this call moves request.texts away.
  auto args = arguments_of(request);
  // Cleared only after the constructor has parsed it; Arguments keeps its own tree, so the keys
  // below stay readable.
  request.arguments = {};
  // Keys are read in the order id, text, expected, saveAs; the first missing or mistyped one is
  // the answer.
  auto id = args.string("id");
  if (!id) return Answer::failure(id.message());
  auto text = args.string("text");
  if (!text) return Answer::failure(text.message());
  auto expected = args.string("expected");
  if (!expected) return Answer::failure(expected.message());
  auto save_as = args.boolean("saveAs");
  if (!save_as) return Answer::failure(save_as.message());
  auto saved = documents::save_document_record(host.runtime(), host.dialogs(), *id, *text,
                                               *expected, *save_as);
  if (!saved) return Answer::failure(saved.message());
  // An empty result is answered as JSON null, with no record.
  if (!*saved) return Answer::success("null");
  const documents::BorrowedDocumentRecord& record = **saved;
  // Without texts beside the JSON, the whole record, its text included, goes inside the JSON.
  if (!request.texts_beside) return Answer::success(documents::serialize_document_record(record));
  if (text_echoed) {
    // The JSON holds an empty text, and the detached entry with echo_of /text tells the page to
    // use the text it sent.
    Answer answer =
        Answer::success(documents::serialize_document_record(documents::BorrowedDocumentRecord{
            record.id, record.path, std::string_view(), record.encoding, record.revision}));
    answer.texts.push_back({"/text", {}, false, "/text"});
    return answer;
  }
  // The record's text is the page's own: it moves into the answer instead of being copied.
  documents::DocumentRecord owned{record.id, record.path, {}, record.encoding, record.revision};
  // Only the text is moved in, after the other fields have been taken from record.
  owned.text = std::move(*text);
  return documents::document_record_answer(std::move(owned), true);
}

CommandResult run_load_recovery(Host& host, Request&) {
  return recovery::load_recovery(host.runtime());
}

CommandResult run_save_recovery(Host& host, Request& request) {
  // The page's own {"drafts":[...]} goes to the file as it came, without a tree of it.
  if (!request.raw_arguments && request.texts.empty()) {
    // The plain reader is tried only when there are no raw bytes and no texts to put back; if it
    // does not accept the text, the full reader below decides.
    if (auto plain = recovery::PlainDraftsArgument::read(request.arguments))
      return recovery::save_plain_recovery(host.runtime(), *plain);
  }
  auto args = arguments_of(request);
  request.arguments = {};
  // Arguments has already parsed the text, so clearing request.arguments above leaves drafts
  // readable.
  auto drafts = args.drafts("drafts");
  if (!drafts) return drafts.failure();
  return recovery::save_recovery(host.runtime(), *drafts);
}

Answer run_pick_documents(Host& host, Request& request) {
  return records_answer(documents::pick_document_records(host.runtime(), host.dialogs()), request);
}

Answer run_read_documents(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto paths = args.strings("paths");
  if (!paths) return Answer::failure(paths.message());
  // records_answer reads texts_beside from the request, which arguments_of leaves in place.
  return records_answer(documents::read_document_records(host.runtime(), *paths), request);
}

CommandResult run_check_document(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto id = args.string("id");
  if (!id) return id.failure();
  auto expected = args.string("expected");
  if (!expected) return expected.failure();
  return documents::check_document(host.runtime(), *id, *expected);
}

CommandResult run_close_document(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto id = args.string("id");
  if (!id) return id.failure();
  return documents::close_document(host.runtime(), *id);
}

CommandResult run_download_image(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto url = args.string("url");
  if (!url) return url.failure();
  auto max_bytes = args.unsigned_integer("maxBytes");
  if (!max_bytes) return max_bytes.failure();
  return images::download_image(host.runtime(), *url, *max_bytes);
}

CommandResult run_read_image_data(Host&, Request& request) {
  auto args = arguments_of(request);
  auto path = args.string("path");
  if (!path) return path.failure();
  return images::read_image_data(*path);
}

CommandResult run_image_directory(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto choose = args.boolean("choose");
  if (!choose) return choose.failure();
  return images::image_directory(host.runtime(), host.dialogs(), *choose);
}

CommandResult run_open_default_apps(Host& host, Request&) {
  return app::open_default_apps(host);
}

// Each name appears once. on_main entries answer inside the dispatcher call; as_task and in_order
// entries answer later, from a worker.
constexpr Command kCommands[] = {
    {"open_link", Runs::on_main, answered<run_open_link>},
    {"save_image", Runs::on_main, answered<run_save_image>},
    {"startup_paths", Runs::on_main, answered<run_startup_paths>},
    {"save_document", Runs::as_task, run_save_document},
    {"load_recovery", Runs::on_main, answered<run_load_recovery>},
    {"save_recovery", Runs::in_order, answered<run_save_recovery>},
    {"pick_documents", Runs::as_task, run_pick_documents},
    {"read_documents", Runs::on_main, run_read_documents},
    {"check_document", Runs::on_main, answered<run_check_document>},
    {"close_document", Runs::on_main, answered<run_close_document>},
    {"download_image", Runs::as_task, answered<run_download_image>},
    {"read_image_data", Runs::on_main, answered<run_read_image_data>},
    {"image_directory", Runs::as_task, answered<run_image_directory>},
    {"open_default_apps", Runs::on_main, answered<run_open_default_apps>},
};

}  // namespace

bool command_dispatcher(Host& host, Request request, Reply reply) {
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    // The scan has no break; because the names are distinct, at most one entry matches.
    if (candidate.name == request.name) command = &candidate;
  }
  if (command == nullptr) return false;

  // Synchronous: the reply is made on the calling thread before this returns.
  if (command->runs == Runs::on_main) {
    reply(command->run(host, request));
    return true;
  }
  // The task owns the request; the host lives as long as the process, so it is shared as is.
  auto task = [&host, run = command->run, request = std::move(request),
               reply = std::move(reply)]() mutable { reply(run(host, request)); };
  // Only save_recovery runs in_order: posted to recovery_writes, its writes follow one another in
  // arrival order. The other asynchronous commands are spawned on tasks.
  if (command->runs == Runs::in_order)
    host.recovery_writes().post(std::move(task));
  else
    host.tasks().spawn(std::move(task));
  // true means handled: the reply has been made, or the task will make it.
  return true;
}

}  // namespace penvale
