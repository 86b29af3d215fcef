// The step-by-step chase that the tool's chase is compared with: the order of
// pairs within a pass and the column-wide equate. Its passes are checked with
// the worked chase cases in chase_test.cpp.

#include "reference_chase.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

std::string dumpOf(const SymbolMatrix& rows, std::size_t columns) {
  return Tableau::fromRows(columns, rows).dump();
}

TEST(ReferenceApplyDependency, VisitsPairsInOrderAndSeesChangesAtOnce) {
  const AttributeList abcd = {"A", "B", "C", "D"};
  static const struct {
    const char* start;
    std::vector<std::string> dependencies;  // applied once each, in order: one pass
    const char* end;
  } cases[] = {
      // A change that an earlier dependency cannot see before the next pass.
      {"0 0 1 1 / 2 0 0 2 / 3 3 0 0", {"C->D", "B->C"}, "0 0 0 1 / 2 0 0 0 / 3 3 0 0"},
      // A later dependency sees it, and an equate reaches rows outside its pair.
      {"0 0 1 1 / 2 0 0 2 / 3 3 0 0", {"B->C", "C->D"}, "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
      // Pair (0, 1) first turns 2 into 1, then (0, 2) turns 3 into 1.
      {"0 0 0 1 / 0 0 0 2 / 0 0 0 3", {"A->D"}, "0 0 0 1 / 0 0 0 1 / 0 0 0 1"},
  };
  for (const auto& c : cases) {
    SymbolMatrix rows = toMatrix(tableauFromDump(c.start));
    for (const FunctionalDependency& dependency : dependenciesOf(c.dependencies)) {
      referenceApplyDependency(dependency, rows, abcd);
    }
    EXPECT_EQ(dumpOf(rows, abcd.size()), c.end) << c.start;
  }
}

TEST(ReferenceEquateRhsColumns, ReplacesTheLargerSymbolThroughoutTheColumn) {
  SymbolMatrix rows = toMatrix(tableauFromDump("3 5 / 2 6 / 3 6 / 4 5"));
  referenceEquateRhsColumns(0, 1, rows, {"A", "B"}, {"A", "B"});
  EXPECT_EQ(dumpOf(rows, 2), "2 5 / 2 5 / 2 5 / 4 5");
  referenceEquateRhsColumns(2, 3, rows, {"B", "B"}, {"A", "B"});
  EXPECT_EQ(dumpOf(rows, 2), "2 5 / 2 5 / 2 5 / 4 5");
}

}  // namespace
