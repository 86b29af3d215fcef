// The one place where the chase asks the system for huge pages.

#include "core/large_array.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>

#include <cstdint>
#endif

void adviseHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
  // madvise takes whole pages: the pages that lie wholly inside the block. A
  // kernel without transparent huge pages refuses the advice, and the block
  // works as it is.
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}
