#pragma once

#include "app/command.hpp"
#include "app/host.hpp"

namespace penvale {

// Routes one page request to its command: false when the name is none of the 14 (the shell
// then refuses it as not found). A handled synchronous command has answered through `reply`
// before this returns; an asynchronous one answers later, from a worker. The drafts writes
// (`save_recovery`) carry whole texts: they run on workers too, one after another in the order
// they came.
bool command_dispatcher(Host& host, Request request, Reply reply);

}  // namespace penvale
