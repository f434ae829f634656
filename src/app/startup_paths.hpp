#pragma once

// Document paths handed to the program on a command line: the first launch's (collected by
// the setup step) and every later launch's, waiting until the page takes them.

#include <string>
#include <string_view>
#include <vector>

#include "app/command.hpp"
#include "app/host.hpp"

namespace penvale::app {

// Told to the page when later-launch paths are waiting; the payload is null.
inline constexpr std::string_view kOpenPathsEvent = "open-paths";

// True for an absolute document path (.md, .markdown, .txt in any letter case) that does not
// begin with "-". Arguments that are not UTF-8 are never openable: they could not reach the
// page without turning into the name of another file.
bool is_openable_argument(std::string_view argument);

// A later launch handed its arguments (program path first) and working directory over. Keeps
// the openable arguments, tells the page, and brings the window to the front. The working
// directory is not used: relative paths are dropped, never resolved.
void on_second_instance(Host& host, const std::vector<std::string>& args, const std::string& cwd);

// Starts reading the first launch's document paths on a worker, so that the page's first
// read_documents finds them read. Call once, right after the setup step.
void read_ahead_startup_documents(Host& host);

// Takes every waiting path: a JSON array of strings in arrival order. Never fails.
CommandResult startup_paths(Host& host);

}  // namespace penvale::app
