#pragma once

// The program's own folders, which hold the text of unsaved documents and the page's storage.

#include <string>

#include "common/result.hpp"

namespace penvale::platform {

// Creates the folder `path`, and any missing folder above it with the usual mode. A folder this
// creates is private to the user (0700) whatever the umask; one that exists is left as it is.
Status create_private_folder(const std::string& path);

}  // namespace penvale::platform
