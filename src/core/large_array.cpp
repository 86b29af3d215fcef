// The one place where the tool asks the system for huge pages.

#include "core/large_array.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>

#include <cstdint>
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(__EMSCRIPTEN__)
#define LJ_HUGE_PAGE_HEAP 1
#include <malloc.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
constexpr int kHugePagesAdvice = MADV_HUGEPAGE;
constexpr int kSmallPagesAdvice = MADV_NOHUGEPAGE;
#else
constexpr int kHugePagesAdvice = 0;
constexpr int kSmallPagesAdvice = 0;
#endif

// madvise takes whole pages: every page that the block touches. A block that the system
// mapped on its own is then advised whole; advising only the pages wholly inside it would
// split its mapping in three, and a mapping in pieces cannot be grown in place (mremap
// fails, and realloc copies to pages not advised). The advice changes nothing but how
// pages are backed, also on a neighbour's page. A kernel without transparent huge pages
// refuses it, and the block works as it is.
void advise(void* block, std::size_t bytes, int advice) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block) & ~(kPage - 1);
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(block) + bytes + kPage - 1) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);
#else
  (void)block;
  (void)bytes;
  (void)advice;
#endif
}

}  // namespace

void adviseHugePages(void* block, std::size_t bytes) { advise(block, bytes, kHugePagesAdvice); }

void adviseSmallPages(void* block, std::size_t bytes) { advise(block, bytes, kSmallPagesAdvice); }

// A run of many small blocks (a schema's lists, the chase's tables) takes
// them from the heap, which grows a little at a time, every page of it
// faulted in on its own: on the bench's `sparse` family, 12,000 faults.
// Here the heap grows once by `bytes` (the top pad, put back to its default
// afterwards, so that a later growth asks the system for no more than
// before), that stretch is kept (the trim threshold is above it) and advised
// as LargeArray's blocks are. Blocks that do not fit in it
// are taken as before. glibc's own tunable glibc.malloc.hugetlb=1 does much
// the same, but only from the environment.
void adviseHugePagesForHeap(std::size_t bytes) {
#ifdef LJ_HUGE_PAGE_HEAP
  constexpr std::size_t kLeast = 4 * kHugePageBytes;
  constexpr std::size_t kMost = std::size_t{1} << 30;  // mallopt takes an int
  // The first growth of the heap takes the probe and the pad; the probe is
  // below the raised threshold for mapping a block on its own, and more than
  // the heap holds free, so that the heap must grow for it.
  constexpr int kProbeBytes = 4 << 20;
  constexpr int kDefaultMapThreshold = 128 << 10;  // glibc's defaults, as mallopt(3) gives them
  constexpr int kDefaultTopPad = 128 << 10;
  if (bytes < kLeast) return;
  const int pad = static_cast<int>(bytes < kMost ? bytes : kMost);
  if (mallopt(M_TOP_PAD, pad) == 0 || mallopt(M_TRIM_THRESHOLD, 2 * pad) == 0) return;
  if (mallopt(M_MMAP_THRESHOLD, 2 * kProbeBytes) == 0) return;
  char* const before = static_cast<char*>(sbrk(0));
  void* volatile probe = std::malloc(kProbeBytes);  // volatile: kept, not optimized away
  const bool grown = probe != nullptr;
  std::free(probe);
  char* const after = static_cast<char*>(sbrk(0));
  mallopt(M_MMAP_THRESHOLD, kDefaultMapThreshold);
  mallopt(M_TOP_PAD, kDefaultTopPad);
  if (grown && before != reinterpret_cast<char*>(-1) && after > before) {
    adviseHugePages(before, static_cast<std::size_t>(after - before));
  }
#else
  (void)bytes;
#endif
}
