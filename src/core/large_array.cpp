// The one place where the chase asks the system for huge pages.

#include "core/large_array.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#endif

void adviseHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // A hint: a kernel without transparent huge pages refuses it, and the
  // block works as it is.
  madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
