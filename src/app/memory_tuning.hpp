#pragma once

namespace penvale::app {

// Sets how the allocator serves the document-sized buffers of the main road; called once at
// start-up, before any thread starts.
void tune_memory();

// Hands the free pages of the heap back to the system.
void release_free_memory();

}  // namespace penvale::app
