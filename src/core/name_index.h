// Finds the columns of attribute names in one hash lookup. Built once from
// an attribute list, which must outlive the index (the index keeps views of
// its names). A list may hold a name twice: `first` answers its first
// position, as a linear search from the start would, and `next` chains the
// later positions. The table is built at the first look-up, so that an index
// that is never asked (a schema without dependencies) costs no memory; until
// then the index is not to be used from two threads at once.

#ifndef LOSSLESS_JOIN_CORE_NAME_INDEX_H_
#define LOSSLESS_JOIN_CORE_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/linear_table.h"
#include "core/schema_types.h"

class NameIndex {
 public:
  explicit NameIndex(const AttributeList& attributes) : attributes_(attributes) {}

  /// The first position of `name` in the list, or the list's length.
  std::size_t first(std::string_view name) const { return first(name, nameHash(name)); }
  /// `first` of each name in turn; faster than one call per name, as lookups overlap.
  std::vector<std::size_t> firstOfEach(const std::vector<std::string_view>& names) const;
  /// The next position after `position` that holds the same name, or the list's length.
  std::size_t next(std::size_t position) const {
    build();
    return next_[position];
  }

 private:
  // A slot: the first position of a name and the name's hash, which is checked before the
  // name itself, so that most probes that miss never touch a name.
  struct Slot {
    std::uint32_t nameHash = 0;
    std::uint32_t position = UINT32_MAX;  // UINT32_MAX: an empty slot

    std::uint64_t hash() const { return nameHash; }
    bool isEmpty() const { return position == UINT32_MAX; }
  };

  std::size_t first(std::string_view name, std::uint32_t hash) const;
  /// Builds the table and the chains unless they are built.
  void build() const;

  const AttributeList& attributes_;
  mutable bool built_ = false;
  mutable LinearTable<Slot> slots_;
  mutable std::vector<std::uint32_t> next_;
};

#endif  // LOSSLESS_JOIN_CORE_NAME_INDEX_H_
