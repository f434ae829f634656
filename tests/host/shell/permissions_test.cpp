/*
 * Tests that check_permission gives nullopt for granted shell operations from the "main" window
 * with local content, and an ACL message naming the command otherwise. is_shell_operation tells
 * shell operations apart from program commands.
 */
#include "shell/permissions.hpp"

#include <gtest/gtest.h>

namespace penvale::shell {
namespace {

TEST(Permissions, GrantsThePageItsOperationsInTheMainWindow) {
  for (const auto* name :
       {"listen_event", "unlisten_event", "set_window_title", "destroy_window", "paste_clipboard",
        "save_clipboard_image", "offer_primary_selection", "read_primary_selection"}) {
    EXPECT_TRUE(is_shell_operation(name)) << name;
    // nullopt means allowed; any other value is the refusal message.
    EXPECT_EQ(check_permission(name, "main", true), std::nullopt) << name;
  }
}

TEST(Permissions, RefusesOtherWindowsRemoteContentAndUngrantedOperations) {
  const struct {
    std::string_view name, label;
    bool local;
  } cases[] = {
      {"set_window_title", "other", true},        {"destroy_window", "main", false},
      {"save_clipboard_image", "other", true},    {"save_clipboard_image", "main", false},
      {"offer_primary_selection", "other", true}, {"offer_primary_selection", "main", false},
      {"read_primary_selection", "other", true},  {"read_primary_selection", "main", false},
      {"paste_clipboard", "other", true},         {"paste_clipboard", "main", false},
      {"minimize_window", "main", true},          {"create_window", "main", true},
  };
  // Every refusal, whether by window, remote content or an ungranted name, gives the same message
  // with the command's name.
  for (const auto& c : cases)
    EXPECT_EQ(check_permission(c.name, c.label, c.local),
              "Command " + std::string(c.name) + " not allowed by ACL")
        << c.name;
}

TEST(Permissions, ProgramCommandsAndUnknownNamesAreNoShellOperations) {
  // Names are compared case-sensitively: "Listen_event" is not a shell operation.
  for (const auto* name : {"read_documents", "save_document", "Listen_event", "get_app_version"})
    EXPECT_FALSE(is_shell_operation(name)) << name;
  // minimize_window is a shell operation yet is refused above, so being one does not mean being
  // granted.
  EXPECT_TRUE(is_shell_operation("minimize_window"));
}

}  // namespace
}  // namespace penvale::shell
