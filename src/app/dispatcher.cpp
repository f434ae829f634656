#include "app/dispatcher.hpp"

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
using CommandBody = CommandResult (*)(Host& host, Request& request);

struct Command {
  std::string_view name;
  bool asynchronous;
  CommandBody run;
};

app::Arguments arguments_of(const Request& request) {
  return app::Arguments(request.name, request.arguments, request.raw_arguments);
}

CommandResult run_open_link(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto url = args.string("url");
  if (!url) return url.failure();
  return app::open_link(host, *url);
}

CommandResult run_save_image(Host& host, Request& request) {
  auto bytes =
      app::decode_byte_array(request.name, "bytes", request.arguments, request.raw_arguments);
  if (!bytes) return bytes.failure();
  // The text may be tens of megabytes: it is not needed any more.
  request.arguments = {};
  return images::save_image(host.runtime(), *bytes);
}

CommandResult run_startup_paths(Host& host, Request&) {
  return app::startup_paths(host);
}

CommandResult run_save_document(Host& host, Request& request) {
  auto args = arguments_of(request);
  request.arguments = {};
  auto id = args.string("id");
  if (!id) return id.failure();
  auto text = args.string("text");
  if (!text) return text.failure();
  auto expected = args.string("expected");
  if (!expected) return expected.failure();
  auto save_as = args.boolean("saveAs");
  if (!save_as) return save_as.failure();
  return documents::save_document(host.runtime(), host.dialogs(), *id, *text, *expected, *save_as);
}

CommandResult run_load_recovery(Host& host, Request&) {
  return recovery::load_recovery(host.runtime());
}

CommandResult run_save_recovery(Host& host, Request& request) {
  // The page's own {"drafts":[...]} goes to the file as it came, without a tree of it.
  if (!request.raw_arguments) {
    if (auto plain = recovery::PlainDraftsArgument::read(request.arguments))
      return recovery::save_plain_recovery(host.runtime(), *plain);
  }
  auto args = arguments_of(request);
  request.arguments = {};
  auto drafts = args.drafts("drafts");
  if (!drafts) return drafts.failure();
  return recovery::save_recovery(host.runtime(), *drafts);
}

CommandResult run_pick_documents(Host& host, Request&) {
  return documents::pick_documents(host.runtime(), host.dialogs());
}

CommandResult run_read_documents(Host& host, Request& request) {
  auto args = arguments_of(request);
  auto paths = args.strings("paths");
  if (!paths) return paths.failure();
  return documents::read_documents(host.runtime(), *paths);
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

constexpr Command kCommands[] = {
    {"open_link", false, run_open_link},
    {"save_image", false, run_save_image},
    {"startup_paths", false, run_startup_paths},
    {"save_document", true, run_save_document},
    {"load_recovery", false, run_load_recovery},
    {"save_recovery", false, run_save_recovery},
    {"pick_documents", true, run_pick_documents},
    {"read_documents", false, run_read_documents},
    {"check_document", false, run_check_document},
    {"close_document", false, run_close_document},
    {"download_image", true, run_download_image},
    {"read_image_data", false, run_read_image_data},
    {"image_directory", true, run_image_directory},
    {"open_default_apps", false, run_open_default_apps},
};

Answer answer_of(CommandResult result) {
  if (!result) return Answer::failure(std::move(result).failure().message);
  return Answer::success(std::move(result).value());
}

}  // namespace

bool command_dispatcher(Host& host, Request request, Reply reply) {
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (candidate.name == request.name) command = &candidate;
  }
  if (command == nullptr) return false;

  if (!command->asynchronous) {
    reply(answer_of(command->run(host, request)));
    return true;
  }
  // The task owns the request; the host lives as long as the process, so it is shared as is.
  host.tasks().spawn(
      [&host, run = command->run, request = std::move(request),
       reply = std::move(reply)]() mutable { reply(answer_of(run(host, request))); });
  return true;
}

}  // namespace penvale
