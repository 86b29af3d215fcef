// The chase as an explanation tells it: every order and stop through the
// independent checker on the random sweep, the textbook cases whose steps
// and proofs the books give, and the fall back from the passes order.

#include "explain/explained_chase.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "core/name_index.h"
#include "explain/explained_schema.h"
#include "explain/pass_chase.h"
#include "explain_checker.h"
#include "random_case.h"
#include "test_util.h"

namespace {

const char* nameOf(StepOrder order, StopRule stop) {
  if (order == StepOrder::kFast) return stop == StopRule::kFixpoint ? "fast" : "fast, first-row";
  return stop == StopRule::kFixpoint ? "passes" : "passes, first-row";
}

TEST(ExplainChase, RandomCasesPassTheCheckerInEveryOrderAndStop) {
  std::mt19937 random(103);
  int stoppedEarly = 0;   // the stop left out steps of the chase
  int shorterProofs = 0;  // the stop's proof is shorter than the fixpoint's
  int otherOrder = 0;     // the passes order differs from the fast one
  for (int trial = 0; trial < 8000; ++trial) {
    const RandomCase c = randomCase(random);
    const Tableau start = Tableau::fromRows(c.attributes.size(), c.rows);
    const NameIndex index(c.attributes);
    std::vector<ExplainedChase> chases;
    for (const StepOrder order : {StepOrder::kFast, StepOrder::kPasses}) {
      for (const StopRule stop : {StopRule::kFixpoint, StopRule::kFirstRow}) {
        chases.push_back(explainChase(start, c.dependencies, c.attributes, index,
                                      {order, stop, kPassWorkBudget}));
        const ExplainedChase& chase = chases.back();
        ASSERT_EQ(checkToldChase(c.rows, c.dependencies, c.attributes, stop, toldChaseOf(chase)),
                  "")
            << nameOf(order, stop) << ": " << describe(c);
        ASSERT_EQ(chase.order, order);
        // The proof left for later, with the chase kept at its fixpoint let go first, as the
        // explanation does: the same proof.
        ChaseOptions later{order, stop, kPassWorkBudget};
        later.keepFixpoint = true;
        later.proofLater = true;
        ExplainedChase deferred = explainChase(start, c.dependencies, c.attributes, index, later);
        deferred.fixpoint.reset();
        finishProof(deferred);
        EXPECT_FALSE(deferred.proofPending);
        ASSERT_EQ(deferred.proofSteps, chase.proofSteps)
            << nameOf(order, stop) << ": " << describe(c);
      }
    }
    const ExplainedChase& fixpoint = chases[0];
    const ExplainedChase& stopped = chases[1];
    stoppedEarly += stopped.steps().size() < fixpoint.steps().size();
    shorterProofs += stopped.lossless && stopped.proofSteps.size() < fixpoint.proofSteps.size();
    otherOrder += !(chases[2].steps() == fixpoint.steps());
  }
  // The sweep reaches what each option changes.
  EXPECT_GT(stoppedEarly, 200) << stoppedEarly;
  EXPECT_GT(shorterProofs, 80) << shorterProofs;
  EXPECT_GT(otherOrder, 400) << otherOrder;
}

struct Told {
  std::size_t steps;
  std::vector<std::size_t> passStarts;
  bool stopped;
  std::size_t proofRow;                 // from 1
  std::vector<std::size_t> proofSteps;  // from 1
  std::string columns;                  // the column of each step
};

Told toldOf(const std::string& example, StepOrder order, StopRule stop,
            std::uint64_t budget = kPassWorkBudget) {
  std::istringstream bytes(exampleAsRead(example));
  const ExplainedSchema schema = readExplainedSchema(bytes);
  const NameIndex index(schema.attributes);
  const Tableau start = buildInitialTableau(decompositionOf(schema), schema.attributes);
  const ExplainedChase chase = explainChase(start, dependencyListOf(schema), schema.attributes,
                                            index, {order, stop, budget});
  Told told{chase.steps().size(), chase.passStarts, chase.stopped, chase.proofRow + 1, {}, ""};
  for (const std::size_t s : chase.proofSteps) told.proofSteps.push_back(s + 1);
  for (const RecordedStep& step : chase.steps()) {
    told.columns += (told.columns.empty() ? "" : " ") + schema.attributes[step.column];
  }
  return told;
}

TEST(ExplainChase, TellsTheTextbookCasesAsTheBooksDo) {
  static const struct {
    const char* comment;
    const char* example;
    StepOrder order;
    StopRule stop;
    Told told;
  } cases[] = {
      // A->B,C is split by the fast order around B->D; its B and C steps alone make row 2
      // all a, which the stop finds, while the fixpoint proves row 1 with every step.
      {"abcde, fast",
       "abcde.txt",
       StepOrder::kFast,
       StopRule::kFixpoint,
       {4, {}, false, 1, {1, 2, 3, 4}, "B D C E"}},
      {"abcde, first row",
       "abcde.txt",
       StepOrder::kFast,
       StopRule::kFirstRow,
       {3, {}, true, 2, {1, 3}, "B D C"}},
      // The book's passes: A->B,C first, as written; C,D->E only in the second pass.
      {"abcde, passes",
       "abcde.txt",
       StepOrder::kPasses,
       StopRule::kFixpoint,
       {4, {0, 3, 4}, false, 1, {1, 2, 3, 4}, "B C D E"}},
      {"abcde, passes to the first row",
       "abcde.txt",
       StepOrder::kPasses,
       StopRule::kFirstRow,
       {2, {0}, true, 2, {1, 2}, "B C"}},
      // PNUMBER->PNAME,PLOCATION: the fast order takes its columns in byte order, the passes
      // as written.
      {"emp-proj, fast",
       "emp-proj.txt",
       StepOrder::kFast,
       StopRule::kFixpoint,
       {3, {}, false, 3, {1, 2, 3}, "ENAME PLOCATION PNAME"}},
      {"emp-proj, passes",
       "emp-proj.txt",
       StepOrder::kPasses,
       StopRule::kFixpoint,
       {3, {0, 3}, false, 3, {1, 2, 3}, "ENAME PNAME PLOCATION"}},
      // Too large for the budget: the fast order, as if it had been asked.
      {"emp-proj, passes over budget",
       "emp-proj.txt",
       StepOrder::kPasses,
       StopRule::kFixpoint,
       {3, {}, false, 3, {1, 2, 3}, "ENAME PLOCATION PNAME"}},
      // Lossy: no row becomes all a, so the stop never comes and the chase ends as always.
      {"lossy, first row",
       "three-components-lossy.txt",
       StepOrder::kFast,
       StopRule::kFirstRow,
       {1, {}, false, 4, {}, "C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const bool overBudget = std::string(c.comment).find("budget") != std::string::npos;
    const Told told = toldOf(c.example, c.order, c.stop, overBudget ? 1 : kPassWorkBudget);
    EXPECT_EQ(told.steps, c.told.steps);
    EXPECT_EQ(told.passStarts, c.told.passStarts);
    EXPECT_EQ(told.stopped, c.told.stopped);
    if (!c.told.proofSteps.empty() || c.told.stopped) {
      EXPECT_EQ(told.proofRow, c.told.proofRow);
    }
    EXPECT_EQ(told.proofSteps, c.told.proofSteps);
    EXPECT_EQ(told.columns, c.told.columns);
  }
}

TEST(ExplainChase, StopsAtTheStartWhenARowIsAllA) {
  std::istringstream bytes("A,B\nB,C\nA,B,C\n\nB->C\n");
  const ExplainedSchema schema = readExplainedSchema(bytes);
  const NameIndex index(schema.attributes);
  const Tableau start = buildInitialTableau(decompositionOf(schema), schema.attributes);
  for (const StepOrder order : {StepOrder::kFast, StepOrder::kPasses}) {
    const ExplainedChase chase = explainChase(start, dependencyListOf(schema), schema.attributes,
                                              index, {order, StopRule::kFirstRow, kPassWorkBudget});
    EXPECT_TRUE(chase.stopped);
    EXPECT_TRUE(chase.steps().empty());
    EXPECT_EQ(chase.proofRow, 2u);
    EXPECT_TRUE(chase.proofSteps.empty());
    EXPECT_TRUE(chase.passStarts.empty());
  }
}

}  // namespace
