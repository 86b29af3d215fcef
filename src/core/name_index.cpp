// The name index on the shared flat hash table, one 8-byte slot per distinct
// name. Insertions and lookups come in batches whose slots are fetched
// kPrefetchDistance names ahead (see prefetch in hashing.h for what that
// saves).

#include "core/name_index.h"

#include <array>
#include <utility>

namespace {

// The hashes of the names whose slots are being fetched: name i is hashed
// and its slot fetched kPrefetchDistance lookups before it is looked up, and
// its hash kept until then in a ring of that many.
template <typename Table>
class HashesAhead {
 public:
  explicit HashesAhead(const Table& table) : table_(table) {}

  void fetch(std::size_t i, std::string_view name) {
    ring_[i % kPrefetchDistance] = nameHash(name);
    table_.prefetch(ring_[i % kPrefetchDistance]);
  }
  std::uint32_t hashOf(std::size_t i) const { return ring_[i % kPrefetchDistance]; }

 private:
  const Table& table_;
  std::array<std::uint32_t, kPrefetchDistance> ring_{};
};

}  // namespace

void NameIndex::build() const {
  if (built_) return;
  // Built aside and moved in whole, so that exhausted memory leaves no half-built table.
  const AttributeList& attributes = attributes_;
  LinearTable<Slot> slots;
  std::vector<std::uint32_t> next(attributes.size(), static_cast<std::uint32_t>(attributes.size()));
  slots.reserve(attributes.size());
  // Later positions first, so that each earlier one takes over its slot and
  // chains to the position it replaces.
  HashesAhead ahead(slots);
  const std::size_t n = attributes.size();
  for (std::size_t k = n; k-- > 0 && k + kPrefetchDistance >= n;) ahead.fetch(k, attributes[k]);
  for (std::size_t k = n; k-- > 0;) {
    const Slot slot{ahead.hashOf(k), static_cast<std::uint32_t>(k)};
    if (k >= kPrefetchDistance)
      ahead.fetch(k - kPrefetchDistance, attributes[k - kPrefetchDistance]);
    Slot* const same = slots.findOrInsert(
        slot.nameHash, [&](const Slot& s) { return attributes[s.position] == attributes[k]; },
        slot);
    if (same != nullptr) {
      next[k] = same->position;
      same->position = slot.position;
    }
  }
  slots_ = std::move(slots);
  next_ = std::move(next);
  built_ = true;
}

std::vector<std::size_t> NameIndex::firstOfEach(const std::vector<std::string_view>& names) const {
  if (names.empty()) return {};
  build();
  HashesAhead ahead(slots_);
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n && i < kPrefetchDistance; ++i) ahead.fetch(i, names[i]);
  std::vector<std::size_t> positions(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t hash = ahead.hashOf(i);
    if (i + kPrefetchDistance < n) ahead.fetch(i + kPrefetchDistance, names[i + kPrefetchDistance]);
    positions[i] = first(names[i], hash);
  }
  return positions;
}

std::size_t NameIndex::first(std::string_view name, std::uint32_t hash) const {
  build();
  const Slot* const slot =
      slots_.find(hash, [&](const Slot& s) { return attributes_[s.position] == name; });
  return slot == nullptr ? attributes_.size() : slot->position;
}
