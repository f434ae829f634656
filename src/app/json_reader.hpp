#pragma once

#include <optional>
#include <string_view>

#include "common/json.hpp"

namespace penvale::app {

// Reads command arguments into a JSON value with exactly the rules of `json::parse_strict`
// (one value, JSON whitespace only, no byte-order mark, valid UTF-8 strings, the same number
// kinds, the last of repeated keys), built for large strings: a 32 MiB text or 128 MiB of
// drafts is read in runs instead of byte by byte, so the main thread is not held for seconds.
// Nesting depth is bounded by memory only, as with the library reader.
std::optional<json::Value> read_json_arguments(std::string_view text);

}  // namespace penvale::app
