#include "shell/permissions.hpp"

#include <algorithm>
#include <array>

#include "packaging/permissions.hpp"

namespace penvale::shell {
namespace {

// The shell operations this shell carries out for the page. Granted operations that are not
// here do not exist: their names reach the command dispatcher like any other name.
constexpr std::array<std::string_view, 8> kImplemented = {
    "listen_event",    "unlisten_event",       "set_window_title",        "destroy_window",
    "paste_clipboard", "save_clipboard_image", "offer_primary_selection", "read_primary_selection",
};

bool contains(const auto& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

bool is_shell_operation(std::string_view name) {
  return contains(kImplemented, name) || contains(permissions::ungranted_operations, name);
}

std::optional<std::string> check_permission(std::string_view operation,
                                            std::string_view window_label, bool local_content) {
  for (const auto& grant : permissions::page_grants)
    if (grant.operation == operation && grant.window_pattern == window_label &&
        (local_content || !grant.local_content_only))
      return std::nullopt;
  return permissions::refusal_text(operation);
}

}  // namespace penvale::shell
