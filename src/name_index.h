// Finds the columns of attribute names in one hash lookup. Built once from
// an attribute list, which must outlive the index (the index keeps views of
// its names). A list may hold a name twice: `first` answers its first
// position, as a linear search from the start would, and `next` chains the
// later positions.

#ifndef LOSSLESS_JOIN_NAME_INDEX_H_
#define LOSSLESS_JOIN_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "schema_types.h"

class NameIndex {
 public:
  explicit NameIndex(const AttributeList& attributes);

  /// The first position of `name` in the list, or the list's length.
  std::size_t first(std::string_view name) const { return first(name, hashOf(name)); }
  /// `first` of each name in turn; faster than one call per name, as lookups overlap.
  std::vector<std::size_t> firstOfEach(const std::vector<std::string_view>& names) const;
  /// The next position after `position` that holds the same name, or the list's length.
  std::size_t next(std::size_t position) const { return next_[position]; }

 private:
  static std::uint64_t hashOf(std::string_view name);
  std::size_t first(std::string_view name, std::uint64_t hash) const;
  // Asks the processor to fetch where `first` will look for a name of this hash.
  void prefetch(std::uint64_t hash) const;

  const AttributeList& attributes_;
  struct Slot {
    std::uint32_t position;  // a first position, or kEmpty
    std::uint32_t tag;       // high bits of the name's hash, checked before the name
  };
  std::vector<Slot> slots_;  // open addressing with linear probing
  std::vector<std::uint32_t> next_;
  std::size_t mask_ = 0;
};

#endif  // LOSSLESS_JOIN_NAME_INDEX_H_
