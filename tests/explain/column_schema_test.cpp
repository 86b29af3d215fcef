// Grouping of equal items by hash, which the notes on repeated lines and the
// preservation check's runs of one left side rest on.

#include "explain/column_schema.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Items are numbers, equal when they are; the hash may put unequal items together, and
// then only `equal` tells them apart.
TEST(FirstEqualItems, EachItemFindsTheFirstOfItsKind) {
  static const struct {
    std::vector<int> items;
    int hashModulus;  // hash = item % hashModulus; 1: every item has one hash
    std::vector<std::uint32_t> first;
  } cases[] = {
      {{}, 1, {}},
      {{7}, 1, {0}},
      {{5, 5, 5}, 2, {0, 0, 0}},
      {{1, 2, 1, 2, 3}, 1, {0, 1, 0, 1, 4}},        // every hash alike
      {{4, 1, 7, 1, 4, 7}, 3, {0, 1, 2, 1, 0, 2}},  // 4, 1 and 7 share a hash
      {{9, 8, 7, 9, 8, 7}, 1000, {0, 1, 2, 0, 1, 2}},
      {{2, 2, 3, 3, 2, 3, 4}, 1, {0, 0, 2, 2, 0, 2, 6}},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint32_t> first = firstEqualItems(
        c.items.size(), [&](std::size_t i) { return std::uint64_t(c.items[i] % c.hashModulus); },
        [&](std::size_t i, std::size_t j) {
          EXPECT_LT(i, j) << "an earlier item is compared with a later one";
          return c.items[i] == c.items[j];
        });
    EXPECT_EQ(first, c.first) << c.items.size() << " items, hash modulus " << c.hashModulus;
  }
}

}  // namespace
