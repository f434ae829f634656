#pragma once

// The page's permission set: which of the shell's own operations the page may call.

#include <optional>
#include <string>
#include <string_view>

namespace penvale::shell {

// True for a name of the shell's own operations (granted or not); every other name is a
// program command and goes to the command dispatcher unchecked.
bool is_shell_operation(std::string_view name);

// Nothing when the call is allowed; else the refusal "Command <name> not allowed by ACL".
// Grants hold for local page content of the window "main" only.
std::optional<std::string> check_permission(std::string_view operation,
                                            std::string_view window_label, bool local_content);

}  // namespace penvale::shell
