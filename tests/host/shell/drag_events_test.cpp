/*
 * Checks that each drag phase maps to its page event name and JSON payload, and that dropped URIs
 * become local paths through a converter the caller passes in.
 */
#include "shell/drag_events.hpp"

#include <gtest/gtest.h>

namespace penvale::shell {
namespace {

std::optional<std::string> only_file_uris(const std::string& uri) {
  if (!uri.starts_with("file://")) return std::nullopt;
  return uri.substr(7);
}

TEST(DragEvents, PayloadsCarryPathsAndPositionWhereThePageExpectsThem) {
  const std::vector<std::string> paths = {"/a.md", "/中 \"b\".txt"};
  const struct {
    DragPhase phase;
    std::string_view name, payload;
  } cases[] = {
      {DragPhase::enter, "window-drag-enter",
       R"({"type":"enter","paths":["/a.md","/中 \"b\".txt"],"position":{"x":10,"y":20.5}})"},
      {DragPhase::over, "window-drag-over", R"({"type":"over","position":{"x":10,"y":20.5}})"},
      {DragPhase::drop, "window-drag-drop",
       R"({"type":"drop","paths":["/a.md","/中 \"b\".txt"],"position":{"x":10,"y":20.5}})"},
      {DragPhase::leave, "window-drag-leave", R"({"type":"leave"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drag_event_name(c.phase), c.name);
    // The same paths go to every phase, so the "over" and "leave" payloads show that drag_payload
    // itself leaves paths out for them.
    EXPECT_EQ(drag_payload(c.phase, paths, {10, 20.5}), c.payload);
  }
}

TEST(DragEvents, DropsSkipEntriesThatAreNoLocalUtf8Paths) {
  const auto paths = dropped_paths(
      {"file:///a.md", "https://example.test/x.md", "file:///\xff.md", "file:///b.txt"},
      only_file_uris);
  // The https entry fails the converter, but the third passes it and is still dropped, so
  // dropped_paths checks the converted path as well.
  EXPECT_EQ(paths, (std::vector<std::string>{"/a.md", "/b.txt"}));
}

}  // namespace
}  // namespace penvale::shell
