// The name index on the shared flat hash table, one 8-byte slot per distinct
// name. Insertions and lookups come in batches whose slots are fetched
// kPrefetchDistance names ahead (see prefetch in hashing.h for what that
// saves).

#include "name_index.h"

NameIndex::NameIndex(const AttributeList& attributes)
    : attributes_(attributes),
      next_(attributes.size(), static_cast<std::uint32_t>(attributes.size())) {
  slots_.reserve(attributes.size());
  // Later positions first, so that each earlier one takes over its slot and
  // chains to the position it replaces. Hashes first, so that each insertion's
  // slot can be fetched a few names ahead.
  std::vector<std::uint32_t> hashes(attributes.size());
  for (std::size_t k = 0; k < attributes.size(); ++k) hashes[k] = nameHash(attributes[k]);
  for (std::size_t k = attributes.size(); k-- > 0;) {
    if (k >= kPrefetchDistance) slots_.prefetch(hashes[k - kPrefetchDistance]);
    const Slot slot{hashes[k], static_cast<std::uint32_t>(k)};
    Slot* const same = slots_.findOrInsert(
        slot.nameHash, [&](const Slot& s) { return attributes[s.position] == attributes[k]; },
        slot);
    if (same != nullptr) {
      next_[k] = same->position;
      same->position = slot.position;
    }
  }
}

std::vector<std::size_t> NameIndex::firstOfEach(const std::vector<std::string_view>& names) const {
  std::vector<std::uint32_t> hashes(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) hashes[i] = nameHash(names[i]);
  std::vector<std::size_t> positions(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + kPrefetchDistance < names.size()) slots_.prefetch(hashes[i + kPrefetchDistance]);
    positions[i] = first(names[i], hashes[i]);
  }
  return positions;
}

std::size_t NameIndex::first(std::string_view name, std::uint32_t hash) const {
  const Slot* const slot =
      slots_.find(hash, [&](const Slot& s) { return attributes_[s.position] == name; });
  return slot == nullptr ? attributes_.size() : slot->position;
}
