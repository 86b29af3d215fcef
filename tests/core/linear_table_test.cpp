// The flat hash table against a plain multiset model, with hashes chosen to
// collide and to wrap around the end of the array.

#include "core/linear_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Item {
  std::uint64_t key = 0;
  std::uint32_t value = UINT32_MAX;

  std::uint64_t hash() const { return key; }
  bool isEmpty() const { return value == UINT32_MAX; }
};

TEST(LinearTable, FindsInsertsAndErasesLikeAMultiset) {
  std::mt19937 random(7);
  LinearTable<Item> table;
  std::vector<Item> model;
  for (int step = 0; step < 50000; ++step) {
    // Few distinct hashes, some near the top of the range, so that probe runs
    // are long and cross the end of the array.
    const std::uint64_t key = (random() % 2 ? UINT64_MAX - random() % 8 : random() % 40);
    const std::uint32_t value = random() % 64;
    const auto sameItem = [&](const Item& item) { return item.value == value; };
    const auto inModel = std::find_if(model.begin(), model.end(), [&](const Item& item) {
      return item.key == key && item.value == value;
    });
    Item* found = table.find(key, sameItem);
    ASSERT_EQ(found != nullptr, inModel != model.end()) << "step " << step;
    switch (random() % 3) {
      case 0:
        if (found == nullptr) {
          table.insert({key, value});
          model.push_back({key, value});
        }
        break;
      case 1:
        if (found != nullptr) {
          table.erase(found);
          model.erase(inModel);
        }
        break;
      default:
        if (table.findOrInsert(key, sameItem, {key, value}) == nullptr) {
          model.push_back({key, value});
        }
        break;
    }
    ASSERT_EQ(table.size(), model.size());
  }
  for (const Item& item : model) {
    EXPECT_NE(table.find(item.key, [&](const Item& i) { return i.value == item.value; }), nullptr);
  }
}

}  // namespace
