#pragma once

#include <cstddef>

namespace penvale::shell {

// A command that carries a whole document leaves its buffers in the heap, where the next such
// command reuses them. Once the page has sent none for a moment, they go back to the system, so
// a document that is only being read is not held in several copies. Main thread only.
void note_command_size(std::size_t bytes);

}  // namespace penvale::shell
