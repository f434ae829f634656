/*
 * Filters launch arguments down to absolute document paths and queues them in the Runtime's
 * pending_paths until the page takes them. The first launch's paths are queued by the setup step
 * and may be read ahead on a worker; later launches append through on_second_instance and signal
 * the page with an event. startup_paths drains the queue into a JSON array.
 */
#include "app/startup_paths.hpp"

#include "common/json.hpp"
#include "common/utf8.hpp"
#include "documents/path_rules.hpp"

namespace penvale::app {

bool is_openable_argument(std::string_view argument) {
  // The checks apply to the resolved argument, so a relative "notes.md" passes once joined to an
  // absolute working directory.
  return argument.starts_with('/') && documents::has_document_extension(argument) &&
         utf8::is_valid(argument) && !documents::has_nul_byte(argument);
}

std::string resolved_argument(std::string_view argument, std::string_view working_directory) {
  // Example: "notes.md" in "/home/u" gives "/home/u/notes.md"; "-v" and "/x.md" stay as they are.
  if (argument.empty() || argument.starts_with('-') || argument.starts_with('/') ||
      !working_directory.starts_with('/'))
    return std::string(argument);
  std::string joined(working_directory);
  if (!joined.ends_with('/')) joined += '/';
  joined += argument;
  return joined;
}

std::vector<std::string> openable_arguments(const std::vector<std::string>& args,
                                            std::string_view working_directory) {
  std::vector<std::string> kept;
  // Index 0 is the program's path and is never kept.
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string argument = resolved_argument(args[i], working_directory);
    if (is_openable_argument(argument)) kept.push_back(std::move(argument));
  }
  return kept;
}

void on_second_instance(Host& host, const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> kept = openable_arguments(args, cwd);
  // With nothing openable the page is not told, but the window is still raised.
  if (!kept.empty()) {
    // Before the setup step there is nowhere to keep them; the page is still told.
    if (Runtime* runtime = host.find_runtime()) {
      auto pending = runtime->pending_paths.lock();
      pending->insert(pending->end(), std::make_move_iterator(kept.begin()),
                      std::make_move_iterator(kept.end()));
    }
    host.window().emit(kOpenPathsEvent, "null");
  }
  host.window().restore_and_focus();
}

void read_ahead_startup_documents(Host& host) {
  Runtime& runtime = host.runtime();
  // A copy, so the paths stay queued for startup_paths; the lock is released at the end of this
  // statement, before the read-ahead is told.
  std::vector<std::string> paths = *runtime.pending_paths.lock();
  if (paths.empty()) return;
  runtime.read_ahead.expect(paths);
  // The task holds the Runtime by reference, which stays valid because the Runtime is never torn
  // down.
  host.tasks().spawn([&runtime] { runtime.read_ahead.read_all(); });
}

CommandResult startup_paths(Host& host) {
  std::vector<std::string> taken;
  {
    auto pending = host.runtime().pending_paths.lock();
    // Swapping empties the queue under the lock, so each path is answered once even when a second
    // instance appends meanwhile; the JSON is written after the lock is released.
    taken.swap(*pending);
  }
  std::string out;
  json::Writer writer(out);
  writer.begin_array();
  for (const std::string& path : taken) writer.string(path);
  writer.end_array();
  return out;
}

}  // namespace penvale::app
