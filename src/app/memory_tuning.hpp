#pragma once

namespace penvale::app {

// Sets how the allocator serves the document-sized buffers of the main road; called once at
// start-up, before any thread starts.
void tune_memory();

}  // namespace penvale::app
