#pragma once

// The payloads of the window drag events the page subscribes to.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace penvale::shell {

enum class DragPhase { enter, over, drop, leave };

struct DragPosition {
  double x = 0;  // physical pixels, from the window's top left
  double y = 0;
};

// "window-drag-enter" and so on.
std::string drag_event_name(DragPhase phase);

// {"type":…,"paths":[…],"position":{"x":…,"y":…}}: paths with enter and drop, the position
// with every phase but leave.
std::string drag_payload(DragPhase phase, const std::vector<std::string>& paths,
                         DragPosition position);

// The local paths of a text/uri-list drop, in order; an entry that is not a local file or
// whose path is not UTF-8 is skipped. `to_path` turns one URI into a path (nothing when it
// names no local file).
std::vector<std::string> dropped_paths(
    const std::vector<std::string>& uris,
    std::optional<std::string> (*to_path)(const std::string& uri));

}  // namespace penvale::shell
