#pragma once

#include <vector>

#include "app/command.hpp"
#include "app/runtime.hpp"
#include "recovery/draft.hpp"
#include "recovery/plain_drafts_argument.hpp"

namespace penvale::recovery {

// Main thread. Array of Draft read from drafts.json (empty when there is none).
CommandResult load_recovery(Runtime& runtime);
// On a worker, one write at a time. Replaces drafts.json (after backing up a well-formed one);
// answers null.
CommandResult save_recovery(Runtime& runtime, const std::vector<Draft>& drafts);
// save_recovery for the page's arguments read without a tree: the same limits, files and answers.
CommandResult save_plain_recovery(Runtime& runtime, const PlainDraftsArgument& drafts);

}  // namespace penvale::recovery
