// A growable array for the largest lists of a run: the chase's per-cell
// data, which on large inputs reaches hundreds of megabytes, and the
// numbered schema's names. It grows by realloc, which for a block this
// large moves the pages instead of copying them (glibc remaps a block that it
// mapped on its own), so growing never holds the old and the new block at
// once, and the new part is zeroed by the system once. Where the system
// offers huge pages (Linux), a block of at least kHugePageBytes is asked to
// use them: the first touch of each 2 MiB then costs one page fault instead
// of 512, and random accesses miss the TLB far less often. Elsewhere
// (Windows, the WebAssembly page) the advice is left out. Either way the
// contents and every result are the same: the advice is only a hint.

#ifndef LOSSLESS_JOIN_CORE_LARGE_ARRAY_H_
#define LOSSLESS_JOIN_CORE_LARGE_ARRAY_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

/// The size of a huge page where blocks are advised to use them, or 0 where they are not.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
#else
inline constexpr std::size_t kHugePageBytes = 0;
#endif

/// Asks the system to back the block with huge pages; does nothing where kHugePageBytes is 0.
void adviseHugePages(void* block, std::size_t bytes);
/// Asks the system to back the block, not yet touched, with small pages only, as where
/// threads fill it at once; does nothing where kHugePageBytes is 0.
void adviseSmallPages(void* block, std::size_t bytes);

/// For a run that expects to allocate about `bytes` in blocks of every size: makes the heap
/// hold that much at once and asks for huge pages on it, where the C library and the system
/// allow it (glibc on Linux); does nothing elsewhere or for less than a few huge pages. Call
/// it once, early, before the large allocations. Only where and how memory is taken changes.
void adviseHugePagesForHeap(std::size_t bytes);

/// An array of plain values that grows at its end; exhausted memory throws std::bad_alloc.
template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>, "moved by realloc");

 public:
  LargeArray() = default;
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  ~LargeArray() { std::free(data_); }

  void push_back(const T& value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  /// Appends `count` values from `values`.
  void append(const T* values, std::size_t count) {
    if (count > capacity_ - size_) grow(size_ + count);
    if (count > 0) std::memcpy(data_ + size_, values, count * sizeof(T));
    size_ += count;
  }
  /// Makes the size `size` where it is less, the new values unwritten: for a user that
  /// writes each before it reads it, so that no page is touched before it is used.
  void extendUnwritten(std::size_t size) {
    if (size > capacity_) grow(size);
    if (size > size_) size_ = size;
  }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  void grow(std::size_t needed) {
    if (needed < size_) throw std::bad_alloc();  // the count overflowed
    std::size_t capacity = capacity_ == 0 ? 64 : 2 * capacity_;
    if (capacity < needed) capacity = needed;
    if (capacity > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = std::realloc(data_, capacity * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(block);
    capacity_ = capacity;
    if (kHugePageBytes > 0 && capacity * sizeof(T) >= kHugePageBytes) {
      adviseHugePages(data_, capacity * sizeof(T));
    }
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// For std::vector: blocks from malloc, the large ones advised as LargeArray's are.
template <typename T>
struct LargeBlockAllocator {
  using value_type = T;

  LargeBlockAllocator() = default;
  template <typename U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) {}  // NOLINT: rebinding, as std::allocator

  T* allocate(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = std::malloc(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    if (kHugePageBytes > 0 && count * sizeof(T) >= kHugePageBytes) {
      adviseHugePages(block, count * sizeof(T));
    }
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t) { std::free(block); }
  template <typename U>
  bool operator==(const LargeBlockAllocator<U>&) const {
    return true;
  }
};

#endif  // LOSSLESS_JOIN_CORE_LARGE_ARRAY_H_
