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

// A terminal hands over what the user typed: a relative argument is joined to the launch's own
// working directory with "/" (the document's path rules resolve "." and ".." when it is
// opened). An argument that is empty, begins with "-" or is absolute stays as it is, and so does
// every argument when the working directory is not an absolute path.
std::string resolved_argument(std::string_view argument, std::string_view working_directory);

// The openable arguments of a launch, in their order: every argument after the program's path,
// resolved against `working_directory`, then filtered by is_openable_argument.
std::vector<std::string> openable_arguments(const std::vector<std::string>& args,
                                            std::string_view working_directory);

// A later launch handed its arguments (program path first) and working directory over. Keeps
// its openable arguments, tells the page, and brings the window to the front.
void on_second_instance(Host& host, const std::vector<std::string>& args, const std::string& cwd);

// Starts reading the first launch's document paths on a worker, so that the page's first
// read_documents finds them read. Call once, right after the setup step.
void read_ahead_startup_documents(Host& host);

// Takes every waiting path: a JSON array of strings in arrival order. Never fails.
CommandResult startup_paths(Host& host);

}  // namespace penvale::app
