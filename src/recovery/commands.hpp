#pragma once

#include <vector>

#include "app/command.hpp"
#include "app/runtime.hpp"
#include "recovery/draft.hpp"

namespace penvale::recovery {

// Main thread. Array of Draft read from drafts.json (empty when there is none).
CommandResult load_recovery(Runtime& runtime);
// Main thread. Replaces drafts.json (after backing up a well-formed one); answers null.
CommandResult save_recovery(Runtime& runtime, const std::vector<Draft>& drafts);

}  // namespace penvale::recovery
