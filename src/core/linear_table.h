// A hash table with open addressing and linear probing over a flat array,
// for the chase's hot lookups. Entries carry their own 64-bit hash (an
// `Entry` has `hash()` and `isEmpty()`, and a default-constructed Entry is
// empty). Several entries may share a hash; `find` takes a predicate that
// tells the wanted one. Erasing shifts later entries back, so no tombstones
// are left and every probe ends at the first empty slot. The load stays at
// most one half. The hashes (see hashing.h) are the callers' business.

#ifndef LOSSLESS_JOIN_CORE_LINEAR_TABLE_H_
#define LOSSLESS_JOIN_CORE_LINEAR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/hashing.h"
#include "core/large_array.h"

template <typename Entry>
class LinearTable {
 public:
  LinearTable() : slots_(16), mask_(15) {}

  /// Makes room for `count` entries in all, so that adding them does not grow the table.
  void reserve(std::size_t count) {
    std::size_t capacity = slots_.size();
    while (capacity < 2 * count) capacity *= 2;
    if (capacity > slots_.size()) resize(capacity);
  }

  /// The first entry with this hash that `match` accepts, or nullptr.
  template <typename Match>
  Entry* find(std::uint64_t hash, Match match) {
    return const_cast<Entry*>(std::as_const(*this).find(hash, match));
  }
  template <typename Match>
  const Entry* find(std::uint64_t hash, Match match) const {
    for (std::size_t i = hash & mask_; !slots_[i].isEmpty(); i = (i + 1) & mask_) {
      if (slots_[i].hash() == hash && match(slots_[i])) return &slots_[i];
    }
    return nullptr;
  }

  /// The first entry with this hash that `match` accepts; when there is none, `entry` is
  /// added and the result is nullptr. Pointers returned earlier are invalid afterwards.
  template <typename Match>
  Entry* findOrInsert(std::uint64_t hash, Match match, const Entry& entry) {
    if (2 * (size_ + 1) > slots_.size()) resize(2 * slots_.size());
    std::size_t i = hash & mask_;
    for (; !slots_[i].isEmpty(); i = (i + 1) & mask_) {
      if (slots_[i].hash() == hash && match(slots_[i])) return &slots_[i];
    }
    slots_[i] = entry;
    ++size_;
    return nullptr;
  }

  /// Asks the processor to fetch the first slot of `hash` ahead of a lookup.
  void prefetch(std::uint64_t hash) const { ::prefetch(&slots_[hash & mask_]); }

  /// Adds `entry`; pointers returned by `find` are invalid afterwards.
  void insert(const Entry& entry) {
    if (2 * (size_ + 1) > slots_.size()) resize(2 * slots_.size());
    place(entry);
    ++size_;
  }

  /// Removes the entry that `find` returned.
  void erase(Entry* entry) {
    std::size_t hole = static_cast<std::size_t>(entry - slots_.data());
    for (std::size_t i = (hole + 1) & mask_; !slots_[i].isEmpty(); i = (i + 1) & mask_) {
      // An entry may move back into the hole unless its home lies cyclically in (hole, i].
      const std::size_t home = slots_[i].hash() & mask_;
      const bool homeAfterHole =
          hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
      if (!homeAfterHole) {
        slots_[hole] = slots_[i];
        hole = i;
      }
    }
    slots_[hole] = Entry();
    --size_;
  }

  std::size_t size() const { return size_; }

  /// Calls `visit` with every entry, in no particular order.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Entry& entry : slots_) {
      if (!entry.isEmpty()) visit(entry);
    }
  }

 private:
  void place(const Entry& entry) {
    std::size_t i = entry.hash() & mask_;
    while (!slots_[i].isEmpty()) i = (i + 1) & mask_;
    slots_[i] = entry;
  }

  void resize(std::size_t capacity) {
    std::vector<Entry, LargeBlockAllocator<Entry>> old(capacity);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const Entry& entry : old) {
      if (!entry.isEmpty()) place(entry);
    }
  }

  std::vector<Entry, LargeBlockAllocator<Entry>> slots_;  // a large table uses huge pages
  std::size_t mask_;
  std::size_t size_ = 0;
};

#endif  // LOSSLESS_JOIN_CORE_LINEAR_TABLE_H_
