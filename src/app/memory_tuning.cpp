#include "app/memory_tuning.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace penvale::app {
namespace {

// Above every buffer of the main road: a 32 MiB document, its JSON (escapes included) and the
// drafts of several tabs.
constexpr int kMmapThreshold = 256 << 20;
// Free memory kept at the top of a heap for the next open or save instead of handed back.
// Opening a 32 MiB GBK file of Chinese text spans about 140 MiB (the file, its text half as
// large again, the JSON answer); below that, all of it went back after every open.
constexpr int kTrimThreshold = 256 << 20;
// The heap made ready at start: the buffers of one open or save (the page's JSON, the text,
// the answer), below the trim threshold so that none of it is handed back.
constexpr std::size_t kPreparedHeap = 112 << 20;
constexpr std::uintptr_t kHugePage = 2 << 20;

// Grows the heap once by kPreparedHeap and asks for huge pages there: a fresh page costs tens
// of microseconds on a virtual machine, so the first open or save of a 32 MiB document spent
// most of its time faulting in 4 KiB pages, 8192 for each of its buffers; 2 MiB pages need 16.
// Only address space is taken until a buffer is written. Where huge pages are off, nothing
// changes.
void prepare_heap() {
  void* block = std::malloc(kPreparedHeap);
  if (block == nullptr) return;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + kPreparedHeap) & ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  std::free(block);
}

}  // namespace

// glibc gives each buffer over 32 MiB pages of its own and unmaps them when freed, so every
// open, save and recovery write touched fresh pages again, and on a virtual machine a fresh
// page costs tens of microseconds: most of an open's time. Served from the heap and kept there
// once freed, the same pages are reused by the next command.
// One heap for every thread: a command runs on the main thread or on whichever worker of the
// task pool is free, and each thread's own heap would have to be faulted in anew.
void tune_memory() {
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_ARENA_MAX, 1);
  prepare_heap();
}

void release_free_memory() {
  malloc_trim(0);
}

}  // namespace penvale::app
