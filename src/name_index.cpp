// Open addressing with linear probing over the first positions of names.
// Each slot keeps high bits of its name's hash, so that most probes that
// miss never touch the name itself.

#include "name_index.h"

#include <functional>

namespace {

constexpr std::uint32_t kEmpty = UINT32_MAX;

}  // namespace

std::uint64_t NameIndex::hashOf(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

void NameIndex::prefetch(std::uint64_t hash) const {
#if defined(__GNUC__)
  __builtin_prefetch(&slots_[hash & mask_]);
#else
  (void)hash;
#endif
}

NameIndex::NameIndex(const AttributeList& attributes)
    : attributes_(attributes),
      next_(attributes.size(), static_cast<std::uint32_t>(attributes.size())) {
  std::size_t capacity = 16;
  while (capacity < 2 * attributes.size()) capacity *= 2;
  slots_.assign(capacity, Slot{kEmpty, 0});
  mask_ = capacity - 1;
  // Later positions first, so that each earlier one takes over its slot and
  // chains to the position it replaces. Hashes first, so that each insertion's
  // slot can be fetched a few names ahead.
  std::vector<std::uint64_t> hashes(attributes.size());
  for (std::size_t k = 0; k < attributes.size(); ++k) hashes[k] = hashOf(attributes[k]);
  constexpr std::size_t kAhead = 8;
  for (std::size_t k = attributes.size(); k-- > 0;) {
    if (k >= kAhead) prefetch(hashes[k - kAhead]);
    const std::uint64_t h = hashes[k];
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
    std::size_t slot = h & mask_;
    while (slots_[slot].position != kEmpty &&
           (slots_[slot].tag != tag || attributes[slots_[slot].position] != attributes[k])) {
      slot = (slot + 1) & mask_;
    }
    if (slots_[slot].position != kEmpty) next_[k] = slots_[slot].position;
    slots_[slot] = Slot{static_cast<std::uint32_t>(k), tag};
  }
}

std::vector<std::size_t> NameIndex::firstOfEach(const std::vector<std::string_view>& names) const {
  std::vector<std::uint64_t> hashes(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) hashes[i] = hashOf(names[i]);
  constexpr std::size_t kAhead = 8;
  std::vector<std::size_t> positions(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + kAhead < names.size()) prefetch(hashes[i + kAhead]);
    positions[i] = first(names[i], hashes[i]);
  }
  return positions;
}

std::size_t NameIndex::first(std::string_view name, std::uint64_t h) const {
  const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32);
  for (std::size_t slot = h & mask_; slots_[slot].position != kEmpty; slot = (slot + 1) & mask_) {
    if (slots_[slot].tag == tag && attributes_[slots_[slot].position] == name) {
      return slots_[slot].position;
    }
  }
  return attributes_.size();
}
