// The hash index of attribute names answers as a linear search would.

#include "core/name_index.h"

#include <gtest/gtest.h>

#include "core/tableau.h"

namespace {

TEST(NameIndex, AnswersAsTheLinearSearchAndChainsRepeats) {
  static const AttributeList lists[] = {
      {},
      {"A", "B", "C"},
      {"", "A", "a", "A "},
      {"B", "A", "B", "C", "B"},
      {std::string("\0", 1), std::string("\0\0", 2), "\xE9"},
  };
  static const char* const probes[] = {"", "A", "B", "C", "D", "a", "A ", "\xE9"};
  for (const AttributeList& list : lists) {
    const NameIndex index(list);
    for (const char* probe : probes) {
      EXPECT_EQ(index.first(probe), static_cast<std::size_t>(findAttributeIndex(list, probe)))
          << probe;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      // Every position is reached from the first one of its name, in order.
      std::vector<std::size_t> chain;
      for (std::size_t p = index.first(list[k]); p < list.size(); p = index.next(p)) {
        chain.push_back(p);
      }
      std::vector<std::size_t> expected;
      for (std::size_t p = 0; p < list.size(); ++p) {
        if (list[p] == list[k]) expected.push_back(p);
      }
      EXPECT_EQ(chain, expected) << list[k];
    }
  }
  // Many names, so that the table grows and probes collide.
  AttributeList many;
  for (int i = 0; i < 5000; ++i) many.push_back(std::to_string(i));
  const NameIndex index(many);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(index.first(many[i]), static_cast<std::size_t>(i));
  EXPECT_EQ(index.first("5000"), many.size());
}

}  // namespace
