// The passes order beyond what the checker sees on the sweep (its steps and
// passes against the plain chase's): the budget it gives up at, and names
// without a column.

#include "explain/pass_chase.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

struct PassRun {
  PassRecord record;
  std::size_t steps;
};

PassRun chased(const Tableau& start, const DependencyList& dependencies,
               const AttributeList& attributes, std::uint64_t budget) {
  const NameIndex index(attributes);
  ProofForest forest(start, dependencies, attributes, index);
  TableauClasses classes(start);
  const PassRecord record = chaseInPasses(start, dependencies, attributes, index,
                                          StopRule::kFixpoint, budget, forest, classes);
  return {record, forest.steps().size()};
}

// A chain X1,X2 / X2,X3 / ... whose dependencies come last to first: one pass per step.
TEST(ChaseInPasses, GivesUpPastItsBudget) {
  const Decomposition decomposition =
      decompositionOf({"X1,X2", "X2,X3", "X3,X4", "X4,X5", "X5,X6"});
  const DependencyList list = dependenciesOf({"X5->X6", "X4->X5", "X3->X4", "X2->X3", "X1->X2"});
  const AttributeList attributes = attributesOf(decomposition, list);
  const Tableau start = buildInitialTableau(decomposition, attributes);
  // The first pass visits 5 rows twice for each of 5 dependencies: 50 and its steps; a later
  // one only for the dependencies whose lhs changed. The chase takes 5 passes.
  static const struct {
    std::uint64_t budget;
    bool completed;
    std::size_t passes;
  } cases[] = {
      {49, false, 0},   // not even the first pass: nothing is tried
      {120, false, 4},  // given up in the fourth pass
      {1000, true, 5},
  };
  for (const auto& c : cases) {
    const PassRun run = chased(start, list, attributes, c.budget);
    EXPECT_EQ(run.record.completed, c.completed) << c.budget;
    EXPECT_EQ(run.record.passStarts.size(), c.passes) << c.budget;
  }
  // Pass p brings the a of X6 one row further up, to every row below: 4 + 3 + 2 + 1 steps.
  EXPECT_EQ(chased(start, list, attributes, 1000).steps, 10u);
}

TEST(ChaseInPasses, NamesWithoutAColumnLeaveItToTheToolsChase) {
  const DependencyList list = dependenciesOf({"A->Z"});
  const AttributeList attributes = {"A"};
  // Two rows would look the name up: the tool's chase then ends the run with "error".
  EXPECT_FALSE(chased(tableauFromDump("0 / 0"), list, attributes, 1000).record.completed);
  // One row looks nothing up, in either chase.
  EXPECT_TRUE(chased(tableauFromDump("0"), list, attributes, 1000).record.completed);
}

}  // namespace
