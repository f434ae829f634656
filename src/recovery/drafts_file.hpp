#pragma once

// The files behind the recovery commands: drafts.json and its backup beside it.

#include <string>

#include "common/result.hpp"

namespace penvale::recovery {

// `drafts_file` with its extension replaced by "json.bak": drafts.json -> drafts.json.bak.
std::string backup_path(const std::string& drafts_file);

// Whether the file system answers a metadata query for `path` (links followed). Anything
// found counts, a folder too: reading it then gives the failure the user sees.
bool metadata_exists(const std::string& path);

// The whole content of `path`, or the system failure text of opening or reading it.
Result<std::string> read_whole_file(const std::string& path);

}  // namespace penvale::recovery
