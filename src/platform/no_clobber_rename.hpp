#pragma once

#include <string>

#include "common/result.hpp"

namespace penvale::platform {

// Gives the file `from` the name `to` only while `to` names nothing: an entry that exists
// (or appears meanwhile) is never replaced, and the failure is then the text of EEXIST.
// File systems without an atomic no-replace rename get a hard link plus an unlink instead.
Status rename_no_replace(const std::string& from, const std::string& to);

}  // namespace penvale::platform
