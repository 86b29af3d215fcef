// The recorded chase and its proof: the independent checker on thousands of
// random small tableaux and on the shipped examples, proofs that leave out
// the steps the all-0 row does not need, and the checker's own power to
// catch a wrong record.

#include "explain/proof_forest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "explain/explained_schema.h"
#include "explain/tableau_classes.h"
#include "explain_checker.h"
#include "plain_proof_forest.h"
#include "random_case.h"
#include "test_util.h"

namespace {

TEST(RecordChase, RandomCasesPassTheChecker) {
  std::mt19937 random(101);
  int lossless = 0;
  int shorterProofs = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const RandomCase c = randomCase(random);
    const ChaseRecord record =
        recordChase(Tableau::fromRows(c.attributes.size(), c.rows), c.dependencies, c.attributes);
    ASSERT_EQ(checkChaseRecord(c.rows, c.dependencies, c.attributes, record), "") << describe(c);
    lossless += record.lossless;
    shorterProofs += record.lossless && record.proofSteps.size() < record.steps.size();
  }
  // The cases cover both verdicts and proofs that leave steps out.
  EXPECT_GT(lossless, 1000);
  EXPECT_GT(shorterProofs, 300);
}

ChaseRecord recordOf(const std::vector<std::string>& components,
                     const std::vector<std::string>& dependencyLines) {
  const Decomposition decomposition = decompositionOf(components);
  const DependencyList dependencies = dependenciesOf(dependencyLines);
  const AttributeList attributes = attributesOf(decomposition, dependencies);
  return recordChase(buildInitialTableau(decomposition, attributes), dependencies, attributes);
}

// Cases whose step count and proof do not depend on the order of the steps.
TEST(RecordChase, ProofsKeepOnlyTheStepsTheRowNeeds) {
  static const struct {
    const char* comment;
    std::vector<std::string> components;
    std::vector<std::string> dependencies;
    std::size_t steps;
    std::size_t proofRow;                   // 0-based
    std::vector<std::size_t> proofColumns;  // the columns that the proof's steps change
  } cases[] = {
      {"one step", {"A,B", "B,C"}, {"B->C"}, 1, 0, {2}},
      {"a row all a from the start needs no step", {"A,B,C", "A,B"}, {"A->C"}, 1, 0, {}},
      // B->C makes row 1 all a; C->A then joins rows 2 and 3 to it in A, which row 1 does
      // not need.
      {"merges in other rows are left out", {"A,B,D", "B,C", "C,D"}, {"B->C", "C->A"}, 3, 0, {2}},
      // Row 1 gets D from rows that agree with it on C only after B->C: the proof needs
      // that step too (the checker sees that it comes first). Row 4 takes no part.
      {"an lhs agreement is proved too",
       {"A,B", "B,C", "C,D", "D"},
       {"B->C", "C->D"},
       3,
       0,
       {2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const ChaseRecord record = recordOf(c.components, c.dependencies);
    ASSERT_TRUE(record.lossless);
    EXPECT_EQ(record.steps.size(), c.steps);
    EXPECT_EQ(record.proofRow, c.proofRow);
    std::vector<std::size_t> columns;
    for (const std::size_t s : record.proofSteps) columns.push_back(record.steps[s].column);
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    EXPECT_EQ(columns, c.proofColumns);
  }
}

// A record changed in one way; the checker must say what is wrong.
TEST(CheckChaseRecord, CatchesAWrongRecord) {
  const Decomposition decomposition = decompositionOf({"A,B", "B,C", "C,D"});
  const DependencyList dependencies = dependenciesOf({"B->C", "C->D"});
  const AttributeList attributes = attributesOf(decomposition, dependencies);
  const Tableau start = buildInitialTableau(decomposition, attributes);
  const ChaseRecord good = recordChase(start, dependencies, attributes);
  ASSERT_TRUE(good.lossless);
  ASSERT_GE(good.proofSteps.size(), 2u);
  ASSERT_EQ(checkChaseRecord(toMatrix(start), dependencies, attributes, good), "");
  static const struct {
    const char* comment;
    void (*change)(ChaseRecord&);
    const char* found;
  } cases[] = {
      {"the proof without its last step", [](ChaseRecord& r) { r.proofSteps.pop_back(); },
       "the proof's steps leave the row not all 0"},
      {"the proof without the step in C, which the steps in D rely on",
       [](ChaseRecord& r) { r.proofSteps.erase(r.proofSteps.begin()); },
       "its rows do not agree on the lhs"},
      {"the proof in reverse",
       [](ChaseRecord& r) { std::reverse(r.proofSteps.begin(), r.proofSteps.end()); },
       "not recorded steps in ascending order"},
      {"a proof of another row", [](ChaseRecord& r) { r.proofRow = 2; },
       "the proof row is not the first all-0 row"},
      {"a step that replaces another symbol", [](ChaseRecord& r) { r.steps[0].by += 1; },
       "step 1: the column does not hold the symbols named"},
      {"a wrong cell count", [](ChaseRecord& r) { r.steps.back().cellsChanged += 1; },
       "the count of cells is wrong"},
      {"a step whose rows disagree on the lhs", [](ChaseRecord& r) { r.steps[0].otherRow = 2; },
       "step 1: its rows do not agree on the lhs"},
      {"a step whose column is not in the rhs", [](ChaseRecord& r) { r.steps[0].column = 0; },
       "step 1: its column is not in the dependency's rhs"},
      {"a step missing",
       [](ChaseRecord& r) {
         r.steps.pop_back();
         r.proofSteps.clear();
       },
       "the steps do not lead to the reference fixpoint"},
      {"the other verdict", [](ChaseRecord& r) { r.lossless = false; },
       "the verdict differs from the reference's"},
  };
  for (const auto& c : cases) {
    ChaseRecord bad = good;
    c.change(bad);
    const std::string found = checkChaseRecord(toMatrix(start), dependencies, attributes, bad);
    EXPECT_NE(found.find(c.found), std::string::npos) << c.comment << ": " << found;
  }
}

// Wide decompositions: the forest finds a cell's class by its row, in a table while the row
// has few classes, in an array by column once it has many.
TEST(RecordChase, WideDecompositionsPassTheChecker) {
  std::mt19937 random(7);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  AttributeList names;
  for (char c = 'A'; c <= 'P'; ++c) names.emplace_back(1, c);
  int lossless = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    Decomposition decomposition(static_cast<std::size_t>(pick(2, 8)));
    for (Component& component : decomposition) {
      for (const AttributeName& name : names) {
        if (pick(0, 1) == 0) component.push_back(name);
      }
    }
    DependencyList dependencies(static_cast<std::size_t>(pick(1, 12)));
    for (FunctionalDependency& dependency : dependencies) {
      for (int i = pick(1, 3); i > 0; --i) dependency.lhs.push_back(names[pick(0, 15)]);
      for (int i = pick(1, 8); i > 0; --i) dependency.rhs.push_back(names[pick(0, 15)]);
    }
    const Tableau start = buildInitialTableau(decomposition, names);
    const ChaseRecord record = recordChase(start, dependencies, names);
    ASSERT_EQ(checkChaseRecord(toMatrix(start), dependencies, names, record), "")
        << "trial " << trial;
    lossless += record.lossless;
  }
  EXPECT_GT(lossless, 300);
}

// A forest that keeps only the first steps whole proves what one that keeps them all does,
// and a proof ends its recording.
TEST(ProofForest, KeepsTheFirstStepsWholeAndProvesTheSame) {
  const Decomposition decomposition = decompositionOf({"A,B", "B,C", "C,D", "D,E"});
  const DependencyList dependencies = dependenciesOf({"B->C", "C->D", "D->E"});
  const AttributeList attributes = attributesOf(decomposition, dependencies);
  const Tableau start = buildInitialTableau(decomposition, attributes);
  const NameIndex index(attributes);
  const ChaseRecord full = recordChase(start, dependencies, attributes);
  ASSERT_TRUE(full.lossless);
  ASSERT_GE(full.steps.size(), 3u);
  for (const std::size_t keep : {std::size_t{0}, std::size_t{2}}) {
    ProofForest forest(start, dependencies, attributes, index, keep);
    for (const RecordedStep& step : full.steps) forest.add(step);
    EXPECT_EQ(forest.stepCount(), full.steps.size());
    EXPECT_EQ(forest.steps(),
              std::vector<RecordedStep>(full.steps.begin(), full.steps.begin() + keep));
    EXPECT_EQ(forest.explainRow(full.proofRow), full.proofSteps) << "keep " << keep;
    EXPECT_THROW(forest.add(full.steps.front()), std::logic_error);
  }
}

// Each record read back as written, whatever the widths: none, a few bits, records that
// straddle words, and halves of the full 64 bits.
TEST(StepLog, ReadsBackWhatWasWritten) {
  static const struct {
    std::size_t dependencies, places, rows;
  } cases[] = {
      {1, 1, 1},
      {3, 5, 7},
      {1999, 2000, 1999},
      {std::size_t{1} << 32, 3, std::size_t{1} << 32},
  };
  std::mt19937 random(5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    StepLog log(c.dependencies, c.places, c.rows);
    const auto below = [&random](std::size_t count) {
      return static_cast<std::uint32_t>(
          std::uniform_int_distribution<std::uint64_t>(0, count - 1)(random));
    };
    std::vector<StepLog::Entry> written;
    for (int i = 0; i < 300; ++i) {
      // The largest values every third record, so that every bit is set somewhere.
      const bool largest = i % 3 == 0;
      written.push_back(
          {largest ? static_cast<std::uint32_t>(c.dependencies - 1) : below(c.dependencies),
           largest ? static_cast<std::uint32_t>(c.places - 1) : below(c.places),
           largest ? static_cast<std::uint32_t>(c.rows - 1) : below(c.rows), below(c.rows)});
      log.push_back(written.back());
    }
    ASSERT_EQ(log.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
      const StepLog::Entry read = log[i];
      EXPECT_EQ(read.dependency, written[i].dependency) << i;
      EXPECT_EQ(read.place, written[i].place) << i;
      EXPECT_EQ(log.withoutRows(i).dependency, written[i].dependency) << i;
      EXPECT_EQ(log.withoutRows(i).place, written[i].place) << i;
      EXPECT_EQ(read.row, written[i].row) << i;
      EXPECT_EQ(read.otherRow, written[i].otherRow) << i;
      EXPECT_EQ(log.rowsOnly(i).row, written[i].row) << i;
      EXPECT_EQ(log.rowsOnly(i).otherRow, written[i].otherRow) << i;
    }
  }
}

// Both forests fed the first `count` steps must give the same proof of every row that is all
// 0 after them, asked in turn of one forest, as the stop asks for several.
void expectSameProofs(const Tableau& start, const DependencyList& dependencies,
                      const AttributeList& attributes, const std::vector<RecordedStep>& steps,
                      std::size_t count) {
  const NameIndex index(attributes);
  ProofForest forest(start, dependencies, attributes, index, 0);
  plain::ProofForest plainForest(start, dependencies, attributes, index);
  TableauClasses classes(start);
  for (std::size_t s = 0; s < count; ++s) {
    EXPECT_EQ(forest.add(steps[s]), plainForest.add(steps[s]));
    classes.merge(steps[s].column, steps[s].row, steps[s].otherRow);
  }
  EXPECT_EQ(forest.stepCount(), count);
  const Tableau reached = classes.tableau();
  for (std::size_t row = 0; row < reached.rowCount(); ++row) {
    if (reached.zeroCount(row) != reached.columnCount()) continue;
    ASSERT_EQ(forest.explainRow(row), plainForest.explainRow(row)) << "row " << row;
  }
}

// Random decompositions of up to `rows` components of at most `widest` of `names` each (0:
// half of them), as a schema gives them.
Tableau randomStart(std::mt19937& random, int rows, const AttributeList& names, int widest,
                    DependencyList& dependencies, int maxDependencies, int maxRhs) {
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int last = static_cast<int>(names.size()) - 1;
  Decomposition decomposition(static_cast<std::size_t>(pick(2, rows)));
  for (Component& component : decomposition) {
    for (int i = pick(1, widest > 0 ? widest : last / 2 + 1); i > 0; --i) {
      component.push_back(names[pick(0, last)]);
    }
  }
  dependencies.assign(static_cast<std::size_t>(pick(1, maxDependencies)), {});
  for (FunctionalDependency& dependency : dependencies) {
    for (int i = pick(0, 2); i > 0; --i) dependency.lhs.push_back(names[pick(0, last)]);
    for (int i = pick(1, maxRhs); i > 0; --i) dependency.rhs.push_back(names[pick(0, last)]);
  }
  return buildInitialTableau(decomposition, names);
}

// The shapes of random chases that the forest is tried on.
struct ChaseShape {
  const char* comment;
  int rows;  // 0: randomCase's small tableaux, arbitrary symbols among them
  int names;
  int widest;  // the most names of a component; 0: half of them
  int maxDependencies;
  int maxRhs;
  int proofTrials;  // against the plain forest
  int buildTrials;  // on one thread and on several
};

// Together the shapes number columns in each of the three ways (ColumnNodes).
const ChaseShape kChaseShapes[] = {
    {"small tableaux, symbols of any kind", 0, 0, 0, 0, 0, 8000, 60},
    {"wide decompositions", 8, 16, 0, 12, 8, 1500, 30},
    {"many rows, long trees to turn around, symbols mostly close", 120, 10, 0, 14, 3, 300, 15},
    // Few of many rows agree: a column's symbols often spread too far for bits, and are listed.
    {"many rows, narrow components, few steps to a column", 600, 10, 2, 10, 3, 300, 15},
};

// A start, its dependencies and the steps of its chase.
struct RandomChase {
  Tableau start = Tableau::withRowSymbols(0, 0);
  DependencyList dependencies;
  AttributeList attributes;
  std::vector<RecordedStep> steps;
};

RandomChase randomChase(std::mt19937& random, const ChaseShape& shape) {
  RandomChase chase;
  // Built by appending: GCC 12 warns wrongly of a string addition here (-Wrestrict).
  for (int k = 0; k < shape.names; ++k)
    chase.attributes.emplace_back("A").append(std::to_string(k));
  if (shape.rows == 0) {
    RandomCase small = randomCase(random);
    chase.start = Tableau::fromRows(small.attributes.size(), small.rows);
    chase.dependencies = small.dependencies;
    chase.attributes = small.attributes;
  } else {
    chase.start = randomStart(random, shape.rows, chase.attributes, shape.widest,
                              chase.dependencies, shape.maxDependencies, shape.maxRhs);
  }
  chase.steps =
      chaseSteps(chase.start, chase.dependencies, chase.attributes, NameIndex(chase.attributes));
  return chase;
}

// The forest that builds itself from the logged steps against the plain one that adds each
// edge as its step comes: the same proofs, at the fixpoint and after a prefix of the steps.
TEST(ProofForest, ProvesWhatThePlainForestProves) {
  std::mt19937 random(2121);
  for (const ChaseShape& c : kChaseShapes) {
    SCOPED_TRACE(c.comment);
    for (int trial = 0; trial < c.proofTrials; ++trial) {
      SCOPED_TRACE(trial);
      const RandomChase chase = randomChase(random, c);
      const std::vector<RecordedStep>& steps = chase.steps;
      expectSameProofs(chase.start, chase.dependencies, chase.attributes, steps, steps.size());
      const auto prefix = std::uniform_int_distribution<std::size_t>(0, steps.size())(random);
      expectSameProofs(chase.start, chase.dependencies, chase.attributes, steps, prefix);
      if (testing::Test::HasFailure()) return;
    }
  }
}

// A chain of 400 rows: about 80,000 steps, spread over 400 columns whose steps touch every
// symbol of their range (a node for each), and long paths to walk.
RandomChase longChain() {
  const SchemaRead schema = readSchemaText(chain(400));
  RandomChase chase;
  chase.dependencies = schema.dependencies;
  chase.attributes = schema.attributes;
  chase.start = buildInitialTableau(schema.decomposition, chase.attributes);
  chase.steps =
      chaseSteps(chase.start, chase.dependencies, chase.attributes, NameIndex(chase.attributes));
  return chase;
}

TEST(ProofForest, ProvesWhatThePlainForestProvesOnALongChain) {
  const RandomChase chase = longChain();
  const std::vector<RecordedStep>& steps = chase.steps;
  ASSERT_GT(steps.size(), std::size_t{1} << 16);
  expectSameProofs(chase.start, chase.dependencies, chase.attributes, steps, steps.size());
  expectSameProofs(chase.start, chase.dependencies, chase.attributes, steps, steps.size() / 3);
}

using SortedRows = ProofForest::SortedRows;

// The forest of the first `count` steps built on `threads` threads.
std::unique_ptr<ProofForest> builtForest(const RandomChase& chase, const NameIndex& index,
                                         std::size_t count, std::size_t threads,
                                         SortedRows rows = SortedRows::kBesideWhereTheyFit) {
  auto forest =
      std::make_unique<ProofForest>(chase.start, chase.dependencies, chase.attributes, index, 0);
  for (std::size_t s = 0; s < count; ++s) forest->add(chase.steps[s]);
  forest->build(threads, rows);
  return forest;
}

// Built on several threads, each with columns of its own, the forest must be the one built
// on one thread, array for array, and prove the same: also where the threads outnumber the
// columns or the steps, and for a prefix of the steps, where some columns have none; and
// so with the steps' rows read back from the log, as where they do not fit beside.
void expectSameBuilds(const RandomChase& chase, std::size_t count) {
  const NameIndex index(chase.attributes);
  const std::unique_ptr<ProofForest> one = builtForest(chase, index, count, 1);
  TableauClasses classes(chase.start);
  for (std::size_t s = 0; s < count; ++s) {
    classes.merge(chase.steps[s].column, chase.steps[s].row, chase.steps[s].otherRow);
  }
  const Tableau reached = classes.tableau();
  static const struct {
    std::size_t threads;
    SortedRows rows;
  } kBuilds[] = {{3, SortedRows::kBesideWhereTheyFit},
                 {8, SortedRows::kBesideWhereTheyFit},
                 {1, SortedRows::kInTheLog},
                 {8, SortedRows::kInTheLog}};
  for (const auto& build : kBuilds) {
    SCOPED_TRACE(testing::Message()
                 << build.threads << " threads, rows "
                 << (build.rows == SortedRows::kInTheLog ? "in the log" : "beside"));
    const std::unique_ptr<ProofForest> many =
        builtForest(chase, index, count, build.threads, build.rows);
    ASSERT_TRUE(many->sameForestAs(*one));
    for (std::size_t row = 0; row < reached.rowCount(); ++row) {
      if (reached.zeroCount(row) != reached.columnCount()) continue;
      ASSERT_EQ(many->explainRow(row), one->explainRow(row)) << "row " << row;
    }
  }
}

TEST(ProofForest, BuildsTheSameForestOnAnyNumberOfThreads) {
  std::mt19937 random(2626);
  for (const ChaseShape& c : kChaseShapes) {
    SCOPED_TRACE(c.comment);
    for (int trial = 0; trial < c.buildTrials; ++trial) {
      SCOPED_TRACE(trial);
      const RandomChase chase = randomChase(random, c);
      expectSameBuilds(chase, chase.steps.size());
      expectSameBuilds(chase,
                       std::uniform_int_distribution<std::size_t>(0, chase.steps.size())(random));
      if (testing::Test::HasFailure()) return;
    }
  }
  SCOPED_TRACE("a long chain");
  const RandomChase chain = longChain();
  expectSameBuilds(chain, chain.steps.size());
  expectSameBuilds(chain, chain.steps.size() / 3);
}

// A step repeated joins two cells of one class: the build says so, whether the calling
// thread builds the step's column (the first) or another thread does (the last).
TEST(ProofForest, AStepWithinOneClassThrowsOnAnyNumberOfThreads) {
  const RandomChase chain = longChain();
  const NameIndex index(chain.attributes);
  const auto byColumn = [](const RecordedStep& a, const RecordedStep& b) {
    return a.column < b.column;
  };
  const auto [first, last] = std::minmax_element(chain.steps.begin(), chain.steps.end(), byColumn);
  for (const std::size_t threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    for (const RecordedStep& repeated : {*first, *last}) {
      ProofForest forest(chain.start, chain.dependencies, chain.attributes, index, 0);
      for (const RecordedStep& step : chain.steps) forest.add(step);
      forest.add(repeated);
      EXPECT_THROW(forest.build(threads), std::logic_error) << "column " << repeated.column;
    }
  }
}

// The bench's chain of `rows` rows: X1,X2 / X2,X3 / ... with Xi->Xi+1 from the last.
struct Chain {
  explicit Chain(int rows) {
    const SchemaRead schema = readSchemaText(chain(rows + 1));
    dependencies = schema.dependencies;
    attributes = schema.attributes;
    start = buildInitialTableau(schema.decomposition, attributes);
  }
  DependencyList dependencies;
  AttributeList attributes;
  Tableau start = Tableau::withRowSymbols(0, 0);
};

// A recorder that keeps few steps whole is told the others by place, in batches: its forest
// holds the same steps and gives the same proof as one fed every step whole.
TEST(ChaseRecorder, StepsLoggedByPlaceProveWhatWholeStepsProve) {
  const Chain chain(150);
  const NameIndex index(chain.attributes);
  const std::vector<RecordedStep> steps =
      chaseSteps(chain.start, chain.dependencies, chain.attributes, index);
  ASSERT_GT(steps.size(), std::size_t{10000});
  ProofForest whole(chain.start, chain.dependencies, chain.attributes, index);
  for (const RecordedStep& step : steps) whole.add(step);
  const std::vector<std::size_t> proof = whole.explainRow(0);
  ASSERT_FALSE(proof.empty());
  for (const std::size_t keep : {std::size_t{0}, std::size_t{3}, steps.size() - 1}) {
    ProofForest forest(chain.start, chain.dependencies, chain.attributes, index, keep);
    ChaseRecorder recorder(forest);
    EXPECT_EQ(recorder.wholeSteps(), keep);
    const FinishedChase chase(chain.start, chain.dependencies, chain.attributes, index, &recorder);
    EXPECT_EQ(forest.stepCount(), steps.size()) << "keep " << keep;
    EXPECT_EQ(forest.steps(), std::vector<RecordedStep>(steps.begin(), steps.begin() + keep))
        << "keep " << keep;
    EXPECT_EQ(forest.explainRow(0), proof) << "keep " << keep;
  }
}

// A step outside the tableau in a batch throws with the steps before it logged, and the
// log goes on from there: the steps told after it prove what every step told whole proves.
TEST(ChaseRecorder, AStepOutsideTheTableauKeepsTheStepsBeforeIt) {
  const Chain chain(60);
  const NameIndex index(chain.attributes);
  const std::vector<RecordedStep> steps =
      chaseSteps(chain.start, chain.dependencies, chain.attributes, index);
  ProofForest whole(chain.start, chain.dependencies, chain.attributes, index);
  for (const RecordedStep& step : steps) whole.add(step);
  const std::vector<std::size_t> proof = whole.explainRow(0);
  std::vector<StepPlace> places;
  for (const RecordedStep& step : steps)
    places.push_back({step.dependency, step.row, step.otherRow, step.column});
  const std::uint32_t rows = static_cast<std::uint32_t>(chain.start.rowCount());
  static const struct {
    std::size_t at;  // where the bad step goes
    StepPlace bad;
  } cases[] = {
      {0, {0, rows, 0, 0}},
      {37, {0, 1, rows, 0}},
      {1000, {static_cast<std::uint32_t>(60), 0, 1, 0}},  // no such dependency
  };
  for (const auto& c : cases) {
    ProofForest forest(chain.start, chain.dependencies, chain.attributes, index, 0);
    ChaseRecorder recorder(forest);
    std::vector<StepPlace> batch(places.begin(), places.begin() + c.at);
    batch.push_back(c.bad);
    batch.insert(batch.end(), places.begin() + c.at, places.end());
    EXPECT_THROW(recorder.places(batch), std::logic_error) << "at " << c.at;
    EXPECT_EQ(forest.stepCount(), c.at);
    recorder.places(std::span<const StepPlace>(places).subspan(c.at));
    EXPECT_EQ(forest.stepCount(), steps.size());
    EXPECT_EQ(forest.explainRow(0), proof) << "at " << c.at;
  }
}

TEST(RecordChase, ExamplesPassTheChecker) {
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(LJ_EXAMPLES_DIR)) {
    SCOPED_TRACE(entry.path().string());
    std::istringstream bytes(linesAsRead(readFile(entry.path())));
    const ExplainedSchema schema = readExplainedSchema(bytes);
    const Tableau start = buildInitialTableau(decompositionOf(schema), schema.attributes);
    const ChaseRecord record = recordChase(start, dependencyListOf(schema), schema.attributes);
    EXPECT_EQ(
        checkChaseRecord(toMatrix(start), dependencyListOf(schema), schema.attributes, record), "");
    ++checked;
  }
  EXPECT_GE(checked, 2u);
}

}  // namespace
