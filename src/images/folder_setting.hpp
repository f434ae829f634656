#pragma once

#include "app/command.hpp"
#include "app/host.hpp"
#include "app/runtime.hpp"

namespace penvale::images {

// The image folder in force as a JSON string; with `choose`, the user first picks a new one,
// which is created, written to `image-directory.json` and put in force.
CommandResult choose_image_folder(Runtime& runtime, Dialogs& dialogs, bool choose);

}  // namespace penvale::images
