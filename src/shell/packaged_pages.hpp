#pragma once

#include "shell/page_service.hpp"

namespace penvale::shell {

// The page files built into the executable, under the configured policy.
PageSource packaged_pages();

}  // namespace penvale::shell
