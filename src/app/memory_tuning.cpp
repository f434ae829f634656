#include "app/memory_tuning.hpp"

#include <malloc.h>

namespace penvale::app {
namespace {

// Above every buffer of the main road: a 32 MiB document, its JSON (escapes included) and the
// drafts of several tabs.
constexpr int kMmapThreshold = 256 << 20;
// Free memory kept at the top of a heap for the next open or save instead of handed back.
constexpr int kTrimThreshold = 128 << 20;

}  // namespace

// glibc gives each buffer over 32 MiB pages of its own and unmaps them when freed, so every
// open, save and recovery write touched fresh pages again, and on a virtual machine a fresh
// page costs tens of microseconds: most of an open's time. Served from the heap and kept there
// once freed, the same pages are reused by the next command.
void tune_memory() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
}

}  // namespace penvale::app
