/*
 * Builds the names and JSON payloads of window drag events, and filters dropped URIs down to local
 * UTF-8 paths. drag_payload writes the type first. It adds paths only for enter and drop, and the
 * position for every phase but leave. Coordinates are formatted by number.
 */
#include "shell/drag_events.hpp"

#include <cmath>

#include "common/json.hpp"
#include "common/utf8.hpp"

namespace penvale::shell {
namespace {

std::string_view phase_text(DragPhase phase) {
  switch (phase) {
    case DragPhase::enter:
      return "enter";
    case DragPhase::over:
      return "over";
    case DragPhase::drop:
      return "drop";
    case DragPhase::leave:
      return "leave";
  }
  // Reached only for a value outside the four enumerators, which falls back to "leave".
  return "leave";
}

std::string number(double value) {
  // Whole pixels are written as integers, as the page compares them.
  if (std::floor(value) == value && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  return json::Value(value).dump();
}

}  // namespace

std::string drag_event_name(DragPhase phase) {
  return "window-drag-" + std::string(phase_text(phase));
}

std::string drag_payload(DragPhase phase, const std::vector<std::string>& paths,
                         DragPosition position) {
  std::string out;
  json::Writer writer(out);
  writer.begin_object().key("type").string(phase_text(phase));
  if (phase == DragPhase::enter || phase == DragPhase::drop) {
    writer.key("paths").begin_array();
    for (const auto& path : paths) writer.string(path);
    writer.end_array();
  }
  if (phase != DragPhase::leave) {
    writer.key("position")
        .begin_object()
        .key("x")
        .raw(number(position.x))
        .key("y")
        .raw(number(position.y))
        .end_object();
  }
  writer.end_object();
  return out;
}

std::vector<std::string> dropped_paths(
    const std::vector<std::string>& uris,
    std::optional<std::string> (*to_path)(const std::string& uri)) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    auto path = to_path(uri);
    // A URI that to_path rejects, or whose path is not valid UTF-8, is left out, and the rest keep
    // their order.
    if (path && utf8::is_valid(*path)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace penvale::shell
