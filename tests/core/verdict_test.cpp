// The whole lossless-join test, from the lists to the verdict.

#include "core/verdict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_util.h"

namespace {

TEST(IsLosslessJoin, AnswersForTheChasedTableau) {
  static const struct {
    std::vector<std::string> components;
    std::vector<std::string> dependencies;
    bool lossless;
  } cases[] = {
      {{"A,B", "B,C"}, {"B->C"}, true},
      {{"A,B", "B,C"}, {}, false},
      {{"A,B", "B,C", "C,D"}, {"C->D", "B->C"}, true},
      {{"A,B", "B,C", "C,D"}, {"B->C", "C->D"}, true},
      {{"A", "B", "C"}, {"B"}, false},
      {{"A,B,C", "A"}, {}, true},
      {{"A,B", "A,B"}, {"A->C"}, false},
      {{"A,B", "C,D"}, {"A->C"}, false},
      {{"A,B"}, {}, true},
      {{}, {"A->B"}, false},
      {{"A,B,C", "C,D", "D,E"}, {"C->D", "D->E"}, true},
  };
  for (const auto& c : cases) {
    const Decomposition decomposition = decompositionOf(c.components);
    const DependencyList dependencies = dependenciesOf(c.dependencies);
    const AttributeList attributes = attributesOf(decomposition, dependencies);
    const Decomposition decompositionBefore = decomposition;
    const DependencyList dependenciesBefore = dependencies;
    const AttributeList attributesBefore = attributes;
    EXPECT_EQ(isLosslessJoin(attributes, dependencies, decomposition), c.lossless)
        << c.components.size() << " components";
    EXPECT_EQ(decomposition, decompositionBefore);
    EXPECT_EQ(dependencies, dependenciesBefore);
    EXPECT_EQ(attributes, attributesBefore);
  }
}

TEST(IsLosslessJoin, RowsWithoutCellsCountAsDistinguished) {
  EXPECT_TRUE(isLosslessJoin({}, {}, decompositionOf({"A"})));
}

}  // namespace
