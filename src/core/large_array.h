// Growable arrays for the chase's per-cell data, which on large inputs reach
// hundreds of megabytes. Where the system offers huge pages (Linux), a block
// of at least kHugePageBytes is aligned to a huge page and the system is asked
// to back it with them: the first touch of each 2 MiB then costs one page
// fault instead of 512, and the arrays' random accesses miss the TLB far less
// often. Elsewhere (Windows, the WebAssembly page) the allocator is the plain
// one. Either way the contents and every result are the same: the advice is
// only a hint.

#ifndef LOSSLESS_JOIN_CORE_LARGE_ARRAY_H_
#define LOSSLESS_JOIN_CORE_LARGE_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

/// The size of a huge page where blocks are advised to use them, or 0 where they are not.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
#else
inline constexpr std::size_t kHugePageBytes = 0;
#endif

/// Asks the system to back the block with huge pages; does nothing where kHugePageBytes is 0.
void adviseHugePages(void* block, std::size_t bytes);

/// std::allocator, but for blocks of at least kHugePageBytes: aligned and advised.
template <typename T>
struct LargeArrayAllocator {
  using value_type = T;

  LargeArrayAllocator() = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) {}  // NOLINT: rebinding, as std::allocator

  static bool isLarge(std::size_t count) {
    return kHugePageBytes > 0 && count >= kHugePageBytes / sizeof(T);
  }
  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    if (!isLarge(count)) return static_cast<T*>(::operator new(count * sizeof(T)));
    void* block = ::operator new(count * sizeof(T), std::align_val_t{kHugePageBytes});
    adviseHugePages(block, count * sizeof(T));
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t count) {
    if (!isLarge(count)) {
      ::operator delete(block);
    } else {
      ::operator delete(block, std::align_val_t{kHugePageBytes});
    }
  }
  template <typename U>
  bool operator==(const LargeArrayAllocator<U>&) const {
    return true;
  }
};

/// A std::vector whose large buffers are advised to use huge pages.
template <typename T>
using LargeVector = std::vector<T, LargeArrayAllocator<T>>;

#endif  // LOSSLESS_JOIN_CORE_LARGE_ARRAY_H_
