// The tool's chase: worked cases with their chased tableaux (and the passes
// that the step-by-step reference chase takes for them), a comparison with
// the reference chase on thousands of random tableaux, the steps told to an
// observer, and the "error" exit.

#include "core/chase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <tuple>

#include "reference_chase.h"
#include "test_util.h"

namespace {

// One worked case: `start` chased with `dependencies` over `attributes`
// leaves `end`, and the reference chase gets there in `passes` passes (the
// last of which changes nothing).
struct WorkedCase {
  const char* comment;
  const char* start;
  std::vector<std::string> dependencies;
  AttributeList attributes;
  const char* end;
  int passes;
};

TEST(ChaseToFixpoint, WorkedCasesReachTheFixpointAsTheReferenceDoes) {
  const AttributeList abc = {"A", "B", "C"};
  const AttributeList abcd = {"A", "B", "C", "D"};
  static const WorkedCase cases[] = {
      {"one step", "0 0 1 / 2 0 0", {"B->C"}, abc, "0 0 0 / 2 0 0", 2},
      {"late change",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"C->D", "B->C"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0",
       3},
      {"change seen by a later dependency",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"B->C", "C->D"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0",
       2},
      {"empty lhs: each rhs column takes its least symbol",
       "0 1 1 / 2 0 2 / 3 3 0",
       {"B"},
       abc,
       "0 0 1 / 2 0 2 / 3 0 0",
       2},
      {"no zero to bring", "0 0 1 / 0 0 2", {"A->C"}, abc, "0 0 1 / 0 0 1", 2},
      {"pair disagrees", "0 0 1 1 / 2 2 0 0", {"A->C"}, abcd, "0 0 1 1 / 2 2 0 0", 1},
      {"no dependencies", "0 0 1 / 2 0 0", {}, abc, "0 0 1 / 2 0 0", 1},
      {"one row", "0 1 1", {"A->B", "C"}, abc, "0 1 1", 1},
      {"no rows: names are not looked up", "", {"X->Y"}, abc, "", 1},
      {"A->A changes nothing", "0 1 / 0 2", {"A->A"}, {"A", "B"}, "0 1 / 0 2", 1},
      {"rhs names a column twice", "0 1 / 0 2", {"A->B,B"}, {"A", "B"}, "0 1 / 0 1", 2},
      {"lhs in rhs too", "0 1 / 0 2", {"A->A,B"}, {"A", "B"}, "0 1 / 0 1", 2},
      {"reversed chain",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"C->D", "B->C", "A->B"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0",
       3},
      // Dependencies with one lhs as a set of columns are chased as one.
      {"one lhs in two orders",
       "0 0 1 1 / 0 0 2 2 / 3 0 3 3",
       {"A,B->C", "B,A->D"},
       abcd,
       "0 0 1 1 / 0 0 1 1 / 3 0 3 3",
       2},
      {"empty lhs twice", "0 1 1 / 2 0 2 / 3 3 0", {"B", "C"}, abc, "0 0 0 / 2 0 0 / 3 0 0", 2},
      {"one lhs, one rhs that adds nothing",
       "0 1 1 / 0 2 2",
       {"A->A", "A,A->C"},
       abc,
       "0 1 1 / 0 2 1",
       2},
      // Tableaux that no decomposition gives: equal symbols in several rows,
      // negative symbols, another row's symbol, merges through a third row.
      {"negative symbols win", "5 -3 / 5 7 / 7 7", {"A->B"}, {"A", "B"}, "5 -3 / 5 -3 / 7 -3", 2},
      {"transitive merges",
       "1 1 9 / 2 1 8 / 2 3 7",
       {"A->C", "B->C"},
       abc,
       "1 1 7 / 2 1 7 / 2 3 7",
       2},
      {"a stored cell holds another row's symbol",
       "1 5 / 1 6 / 9 1",
       {"A->B"},
       {"A", "B"},
       "1 5 / 1 5 / 9 1",
       2},
      {"row symbol shared with a stored cell",
       "2 7 / 2 8 / 9 9",
       {"A->B"},
       {"A", "B"},
       "2 7 / 2 7 / 9 9",
       2},
      // The list holds A twice: names find the first A; the second column stays.
      {"attribute listed twice", "0 1 0 / 0 2 2", {"A->B"}, {"A", "B", "A"}, "0 1 0 / 0 1 2", 2},
  };
  for (const WorkedCase& c : cases) {
    SCOPED_TRACE(c.comment);
    const DependencyList dependencies = dependenciesOf(c.dependencies);
    Tableau tableau = tableauFromDump(c.start, c.attributes.size());
    chaseToFixpoint(tableau, dependencies, c.attributes);
    EXPECT_EQ(tableau.dump(), c.end);
    SymbolMatrix rows = toMatrix(tableauFromDump(c.start, c.attributes.size()));
    EXPECT_EQ(referenceChase(rows, dependencies, c.attributes), c.passes);
    EXPECT_EQ(Tableau::fromRows(c.attributes.size(), rows).dump(), c.end);
  }
}

// A random tableau with its dependencies and attributes: small shapes
// including no rows, one row and no columns; repeated names in the list;
// empty and repeated lhs; arbitrary starting symbols or decomposition-like ones.
struct RandomCase {
  SymbolMatrix rows;
  DependencyList dependencies;
  AttributeList attributes;
};

RandomCase randomCase(std::mt19937& random, int maxRows = 8) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  RandomCase c;
  const int rowCount = pick(0, maxRows);
  const int columnCount = pick(0, 6);
  const int namePool = std::max(1, columnCount - pick(0, 1));  // sometimes a name repeats
  for (int k = 0; k < columnCount; ++k) {
    c.attributes.push_back(std::string(1, static_cast<char>('A' + pick(0, namePool - 1))));
  }
  const bool arbitrary = pick(0, 2) == 0;
  for (int i = 0; i < rowCount; ++i) {
    std::vector<Symbol> row;
    for (int k = 0; k < columnCount; ++k) {
      row.push_back(arbitrary ? pick(-3, rowCount + 2) : (pick(0, 2) == 0 ? 0 : i + 1));
    }
    c.rows.push_back(row);
  }
  if (columnCount == 0) return c;
  const int dependencyCount = pick(0, 6);
  for (int d = 0; d < dependencyCount; ++d) {
    FunctionalDependency dependency;
    const int lhsSize = pick(0, 3);
    const int rhsSize = pick(1, 3);
    for (int j = 0; j < lhsSize; ++j)
      dependency.lhs.push_back(c.attributes[pick(0, columnCount - 1)]);
    for (int j = 0; j < rhsSize; ++j)
      dependency.rhs.push_back(c.attributes[pick(0, columnCount - 1)]);
    c.dependencies.push_back(dependency);
    if (pick(0, 5) == 0) c.dependencies.push_back(dependency);
    if (pick(0, 3) == 0) {
      // The same lhs in another order, with another rhs: one group with the first.
      std::shuffle(dependency.lhs.begin(), dependency.lhs.end(), random);
      dependency.rhs = {c.attributes[pick(0, columnCount - 1)]};
      c.dependencies.push_back(dependency);
    }
  }
  return c;
}

// Many dependencies whose lhs of two or three columns share column A, more
// than the chase tries one by one when a merge materializes a cell of A, with
// a few of one column so that merges in A happen.
RandomCase sharedColumnCase(std::mt19937& random) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  RandomCase c;
  for (char name = 'A'; name <= 'K'; ++name) c.attributes.push_back(std::string(1, name));
  const int columnCount = static_cast<int>(c.attributes.size());
  const int rowCount = pick(2, 30);
  for (int i = 0; i < rowCount; ++i) {
    std::vector<Symbol> row;
    for (int k = 0; k < columnCount; ++k) row.push_back(pick(0, 3) == 0 ? 0 : i + 1);
    c.rows.push_back(row);
  }
  const int dependencyCount = pick(20, 40);
  for (int d = 0; d < dependencyCount; ++d) {
    FunctionalDependency dependency;
    const bool shared = pick(0, 4) != 0;
    if (shared) dependency.lhs.push_back("A");
    const int others = shared ? pick(1, 2) : 1;
    for (int j = 0; j < others; ++j)
      dependency.lhs.push_back(c.attributes[pick(1, columnCount - 1)]);
    dependency.rhs.push_back(c.attributes[pick(0, columnCount - 1)]);
    c.dependencies.push_back(dependency);
  }
  return c;
}

std::string textOf(const DependencyList& dependencies) {
  std::ostringstream text;
  for (const FunctionalDependency& dependency : dependencies)
    writeDependency(text, dependency) << ' ';
  return text.str();
}

// Counts the steps and nothing more: an observer that puts the chase in list order.
struct StepCounter : ChaseObserver {
  std::size_t steps = 0;
  void step(const ChaseStep&) override { ++steps; }
};

// The tool's chase and the reference chase leave the same cells.
void expectSameAsReference(const RandomCase& c) {
  const std::size_t columns = c.attributes.size();
  Tableau fast = Tableau::fromRows(columns, c.rows);
  chaseToFixpoint(fast, c.dependencies, c.attributes);
  SymbolMatrix reference = c.rows;
  referenceChase(reference, c.dependencies, c.attributes);
  const Tableau expected = Tableau::fromRows(columns, reference);
  ASSERT_EQ(fast.dump(), expected.dump())
      << "start " << Tableau::fromRows(columns, c.rows).dump() << ", attributes "
      << bracketed(c.attributes) << ", dependencies " << textOf(c.dependencies);
  ASSERT_EQ(fast, expected);
  ASSERT_EQ(hasDistinguishedRow(fast), hasDistinguishedRow(expected));
}

TEST(ChaseToFixpoint, LeavesTheSameCellsAsTheReferenceChase) {
  std::mt19937 random(20261220);
  for (int trial = 0; trial < 20000; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectSameAsReference(randomCase(random))) << "trial " << trial;
  }
}

TEST(ChaseToFixpoint, LargerTableauxMatchTheReferenceToo) {
  // Enough rows for columns to outgrow their small storage.
  std::mt19937 random(42);
  for (int trial = 0; trial < 40; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectSameAsReference(randomCase(random, 150))) << "trial " << trial;
  }
}

// The chase told to an observer (every group in list order, one stage) and
// the chase on its own (stage by stage, walks and the KeyTable) leave the
// same cells, and the verdict read off the classes is the chased tableau's.
void expectBothOrdersAgree(const RandomCase& c) {
  const std::size_t columns = c.attributes.size();
  const NameIndex index(c.attributes);
  const Tableau start = Tableau::fromRows(columns, c.rows);
  Tableau alone = start;
  chaseToFixpoint(alone, c.dependencies, c.attributes, index);
  Tableau observed = start;
  StepCounter counter;
  chaseToFixpoint(observed, c.dependencies, c.attributes, index, &counter);
  ASSERT_EQ(alone, observed) << "start " << start.dump() << ", dependencies "
                             << textOf(c.dependencies);
  ASSERT_EQ(firstDistinguishedRowAfterChase(start, c.dependencies, c.attributes, index),
            firstDistinguishedRow(alone))
      << "start " << start.dump() << ", dependencies " << textOf(c.dependencies);
}

TEST(ChaseToFixpoint, ObservedAndUnobservedChasesAgree) {
  std::mt19937 random(31);
  for (int trial = 0; trial < 5000; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectBothOrdersAgree(randomCase(random))) << "trial " << trial;
    ASSERT_NO_FATAL_FAILURE(expectBothOrdersAgree(sharedColumnCase(random))) << "trial " << trial;
  }
}

// Each row's cells that differ from the start, and its zeros, as countByRow gives them
// (with the zeros, and without), against a comparison of the two tableaux cell by cell.
void expectCountsByRow(FinishedChase& kept, const Tableau& start, const Tableau& chased) {
  ASSERT_EQ(kept.firstDistinguishedRow(), firstDistinguishedRow(chased));
  std::vector<std::uint32_t> changed;
  std::vector<std::size_t> zeros;
  kept.countByRow(changed, &zeros);
  std::vector<std::uint32_t> changedAlone;
  kept.countByRow(changedAlone, nullptr);
  ASSERT_EQ(changed.size(), start.rowCount());
  ASSERT_EQ(zeros.size(), start.rowCount());
  ASSERT_EQ(changedAlone, changed);
  for (std::size_t i = 0; i < start.rowCount(); ++i) {
    std::uint32_t expected = 0;
    for (std::size_t k = 0; k < start.columnCount(); ++k) {
      expected += chased.cell(i, k) != start.cell(i, k);
    }
    ASSERT_EQ(changed[i], expected)
        << "row " << i << ", " << start.dump() << " to " << chased.dump();
    ASSERT_EQ(zeros[i], chased.zeroCount(i)) << "row " << i << ", " << chased.dump();
  }
  ASSERT_EQ(kept.firstDistinguishedRow(), firstDistinguishedRow(chased));
}

// A chase kept at its fixpoint, read a column at a time and a cell at a time, observed or
// not, gives the chased tableau's stored cells: in ascending rows, whether a column stayed
// sparse, in a table or dense, or no group names it, and none where it stores none; and
// its counts by row are the chased tableau's.
void expectReadsOfTheFixpoint(const RandomCase& c) {
  const std::size_t columns = c.attributes.size();
  const NameIndex index(c.attributes);
  const Tableau start = Tableau::fromRows(columns, c.rows);
  Tableau chased = start;
  chaseToFixpoint(chased, c.dependencies, c.attributes, index);
  StepCounter counter;
  for (ChaseObserver* observer :
       {static_cast<ChaseObserver*>(nullptr), static_cast<ChaseObserver*>(&counter)}) {
    FinishedChase kept(start, c.dependencies, c.attributes, index, observer);
    std::vector<StoredCell> cells;
    for (std::uint32_t k = 0; k < columns; ++k) {
      const std::span<const StoredCell> expected = chased.storedCells(k);
      kept.storedCellsOf(k, cells);
      ASSERT_EQ(cells.size(), expected.size()) << "column " << k << ", " << chased.dump();
      ASSERT_EQ(kept.storedCellCount(k), expected.size()) << "column " << k;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        ASSERT_EQ(cells[i].row, expected[i].row) << "column " << k << ", " << chased.dump();
        ASSERT_EQ(cells[i].symbol, expected[i].symbol) << "column " << k << ", " << chased.dump();
      }
      std::size_t at = 0;
      for (std::uint32_t row = 0; row < chased.rowCount(); ++row) {
        Symbol symbol = 0;
        const bool stored = at < expected.size() && expected[at].row == row;
        ASSERT_EQ(kept.storedCell(row, k, symbol), stored) << "row " << row << " column " << k;
        if (stored) {
          ASSERT_EQ(symbol, expected[at++].symbol) << "row " << row << " column " << k;
        }
      }
    }
    ASSERT_NO_FATAL_FAILURE(expectCountsByRow(kept, start, chased));
  }
}

TEST(FinishedChase, ReadsGiveTheChasedTableauCells) {
  std::mt19937 random(47);
  for (int trial = 0; trial < 300; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectReadsOfTheFixpoint(randomCase(random, trial % 3 ? 8 : 150)))
        << "trial " << trial;
    ASSERT_NO_FATAL_FAILURE(expectReadsOfTheFixpoint(sharedColumnCase(random)))
        << "trial " << trial;
  }
  // No step can be taken (one row, no dependency): the start is read.
  RandomCase one = randomCase(random);
  one.rows.resize(1);
  ASSERT_NO_FATAL_FAILURE(expectReadsOfTheFixpoint(one));
  RandomCase none = randomCase(random);
  none.dependencies.clear();
  ASSERT_NO_FATAL_FAILURE(expectReadsOfTheFixpoint(none));
}

// The bench's many-lhs families, small: rows in pairs that a chain of
// dependencies makes agree on many multi-column left sides; in the cycle, the
// left sides feed the column that fills their own columns, listed last, so
// that their first walks find nothing.
std::string named(const char* prefix, int number) {
  std::string name = prefix;
  name += std::to_string(number);
  return name;
}

// The case of these component and dependency lines, its starting tableau as the tool builds it.
RandomCase caseOf(const std::vector<std::string>& components,
                  const std::vector<std::string>& dependencies) {
  const Decomposition decomposition = decompositionOf(components);
  RandomCase c;
  c.dependencies = dependenciesOf(dependencies);
  c.attributes = attributesOf(decomposition, c.dependencies);
  c.rows = toMatrix(buildInitialTableau(decomposition, c.attributes));
  return c;
}

RandomCase manyLhsCase(int n, const std::string& kind) {
  std::vector<std::string> components;
  std::vector<std::string> dependencies;
  const std::string fill = "Y->X1,X2,X3,X4,X5,X6";
  for (int i = 0; i < n; ++i) components.push_back(kind == "agree" ? "P" : named("P", i / 2));
  if (kind != "cycle") dependencies.push_back(fill);
  if (kind == "agree") dependencies.push_back("P->Y");
  for (int i = 0; kind != "agree" && i <= n / 2; ++i)
    dependencies.push_back(named("P", i) += "->Y");
  static const char* const lhs[] = {"X1,X2", "X2,X3,X4", "X1,X5", "X4,X6", "X3,X5,X6", "X2,X6"};
  for (const char* side : lhs)
    dependencies.push_back(std::string(side) += kind == "cycle" ? "->Y" : "->T");
  if (kind == "cycle") dependencies.push_back(fill);
  return caseOf(components, dependencies);
}

TEST(ChaseToFixpoint, ManyLhsFamiliesMatchTheReference) {
  for (const char* kind : {"", "agree", "cycle"}) {
    for (const int n : {2, 7, 12}) {
      ASSERT_NO_FATAL_FAILURE(expectSameAsReference(manyLhsCase(n, kind))) << kind << " " << n;
      ASSERT_NO_FATAL_FAILURE(expectBothOrdersAgree(manyLhsCase(n, kind))) << kind << " " << n;
    }
  }
}

TEST(ChaseToFixpoint, ManyLhsOnOneColumnMatchTheReferenceToo) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 2000; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectSameAsReference(sharedColumnCase(random))) << "trial " << trial;
  }
}

// Runs `body` in a child process whose standard output goes to `outPath`.
#define EXPECT_CHASE_ERROR(body, outPath)                                          \
  std::filesystem::remove(outPath);                                                \
  EXPECT_EXIT(                                                                     \
      {                                                                            \
        if (std::freopen((outPath).c_str(), "w", stdout) == nullptr) std::abort(); \
        body;                                                                      \
      },                                                                           \
      testing::ExitedWithCode(kErrorExitStatus), "");                              \
  EXPECT_EQ(readFile(outPath), storedText("error\n"))

// The file for the children's standard output: in a folder of this run's own,
// so that test programs run side by side never share it. A child that re-runs
// the test from its start (as on Windows) inherits the name through the
// environment and makes no folder, which it could not remove.
std::string childOutputPath(std::optional<TempDir>& folder) {
  constexpr const char* kVariable = "LJ_CHASE_ERROR_OUTPUT";
  if (const char* inherited = std::getenv(kVariable)) return inherited;
  folder.emplace();
  const std::string path = (*folder / "chase-error.txt").string();
#ifdef _WIN32
  _putenv_s(kVariable, path.c_str());
#else
  setenv(kVariable, path.c_str(), 1);
#endif
  return path;
}

TEST(ChaseDeathTest, NameWithoutColumnEndsTheRunWithError) {
  std::optional<TempDir> folder;
  const std::string out = childOutputPath(folder);
  const AttributeList ab = {"A", "B"};
  static const std::vector<std::string> cases[] = {
      {"A->B", "X->B"},  // an lhs name without a column, after a dependency that applies
      {"A->X"},          // an rhs name without a column is treated the same
      {"A,X->B"},        // row 0 with itself agrees on A, so X is looked up
      {"X->A"},
  };
  for (const std::vector<std::string>& dependencies : cases) {
    SCOPED_TRACE(dependencies.back());
    Tableau fast = tableauFromDump("0 1 / 2 2");
    EXPECT_CHASE_ERROR(chaseToFixpoint(fast, dependenciesOf(dependencies), ab), out);
    SymbolMatrix plain = toMatrix(tableauFromDump("0 1 / 2 2"));
    EXPECT_CHASE_ERROR(referenceChase(plain, dependenciesOf(dependencies), ab), out);
  }
}

TEST(ChaseToFixpoint, NameWithoutColumnIsNotLookedUpWithFewerThanTwoRows) {
  const AttributeList ab = {"A", "B"};
  for (const char* start : {"0 1", ""}) {
    Tableau tableau = tableauFromDump(start, ab.size());
    chaseToFixpoint(tableau, dependenciesOf({"X->Y"}), ab);
    EXPECT_EQ(tableau.dump(), start);
  }
}

TEST(ChaseToFixpoint, StoresOnlyTheCellsThatTookPart) {
  // Components S,A0 .. S,A3 and S->A0: column A0 becomes all 0, the rest stays unstored.
  Decomposition decomposition = decompositionOf({"S,A0", "S,A1", "S,A2", "S,A3"});
  const DependencyList dependencies = dependenciesOf({"S->A0"});
  const AttributeList attributes = attributesOf(decomposition, dependencies);
  Tableau tableau = buildInitialTableau(decomposition, attributes);
  EXPECT_EQ(tableau.storedCellCount(), 8u);
  chaseToFixpoint(tableau, dependencies, attributes);
  EXPECT_EQ(tableau.dump(), "0 1 1 1 0 / 0 0 2 2 0 / 0 3 0 3 0 / 0 4 4 0 0");
  EXPECT_EQ(tableau.storedCellCount(), 11u);
  EXPECT_FALSE(hasDistinguishedRow(tableau));
}

struct StepRecorder : ChaseObserver {
  std::vector<ChaseStep> steps;
  void step(const ChaseStep& s) override { steps.push_back(s); }
};

// Each recorded step holds when it is taken on the plain matrix: it names a
// dependency of the list whose rhs holds the column and on whose lhs the two
// rows agree. The steps alone lead to the fixpoint.
void expectStepsReplayToTheFixpoint(const RandomCase& c) {
  Tableau fast = Tableau::fromRows(c.attributes.size(), c.rows);
  StepRecorder recorder;
  chaseToFixpoint(fast, c.dependencies, c.attributes, NameIndex(c.attributes), &recorder);
  const auto columnOf = [&](const AttributeName& name) {
    return static_cast<std::size_t>(findAttributeIndex(c.attributes, name));
  };
  SymbolMatrix replay = c.rows;
  for (const ChaseStep& s : recorder.steps) {
    ASSERT_LT(s.dependency, c.dependencies.size());
    const FunctionalDependency& dependency = c.dependencies[s.dependency];
    ASSERT_TRUE(std::any_of(dependency.rhs.begin(), dependency.rhs.end(),
                            [&](const AttributeName& name) { return columnOf(name) == s.column; }))
        << "column " << s.column << " is not in the rhs of " << textOf({dependency});
    for (const AttributeName& name : dependency.lhs) {
      ASSERT_EQ(replay[s.row][columnOf(name)], replay[s.otherRow][columnOf(name)]);
    }
    const Symbol a = replay[s.row][s.column];
    const Symbol b = replay[s.otherRow][s.column];
    ASSERT_EQ(std::max(a, b), s.replaced);
    ASSERT_EQ(std::min(a, b), s.by);
    std::size_t changed = 0;
    for (std::vector<Symbol>& row : replay) {
      if (row[s.column] == s.replaced) {
        row[s.column] = s.by;
        ++changed;
      }
    }
    ASSERT_EQ(changed, s.cellsChanged);
  }
  ASSERT_EQ(Tableau::fromRows(c.attributes.size(), replay), fast);
}

TEST(ChaseToFixpoint, ObservedStepsReplayToTheFixpoint) {
  std::mt19937 random(8);
  for (int trial = 0; trial < 5000; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectStepsReplayToTheFixpoint(randomCase(random)))
        << "trial " << trial;
  }
  for (int trial = 0; trial < 500; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectStepsReplayToTheFixpoint(sharedColumnCase(random)))
        << "shared-column trial " << trial;
  }
}

// A chain Xi->Xi+1 listed from the last to the first, as the bench's chain family: each
// dependency's step starts a cascade of merges through every later column, which comes
// back to the same cells of each column many times.
RandomCase reversedChainCase(int n) {
  std::vector<std::string> components;
  std::vector<std::string> dependencies;
  for (int i = 1; i < n; ++i) components.push_back(named("X", i) + "," + named("X", i + 1));
  for (int i = n - 1; i >= 1; --i) dependencies.push_back(named("X", i) + "->" + named("X", i + 1));
  return caseOf(components, dependencies);
}

// Tableaux whose columns outgrow their small storage (lookup arrays, dense
// columns) while the observed chase comes back to their cells: its steps
// still hold, one by one, on the plain matrix, and lead to the fixpoint of
// the chase on its own.
TEST(ChaseToFixpoint, ObservedStepsOfLargerTableauxReplayToTheFixpoint) {
  for (const int n : {150, 400}) {
    ASSERT_NO_FATAL_FAILURE(expectStepsReplayToTheFixpoint(reversedChainCase(n))) << "chain " << n;
    ASSERT_NO_FATAL_FAILURE(expectBothOrdersAgree(reversedChainCase(n))) << "chain " << n;
  }
  for (const char* kind : {"", "agree", "cycle"}) {
    ASSERT_NO_FATAL_FAILURE(expectStepsReplayToTheFixpoint(manyLhsCase(300, kind))) << kind;
    ASSERT_NO_FATAL_FAILURE(expectBothOrdersAgree(manyLhsCase(300, kind))) << kind;
  }
  std::mt19937 random(9);
  for (int trial = 0; trial < 40; ++trial) {
    const RandomCase c = randomCase(random, trial % 2 ? 150 : 3000);
    ASSERT_NO_FATAL_FAILURE(expectStepsReplayToTheFixpoint(c)) << "trial " << trial;
    ASSERT_NO_FATAL_FAILURE(expectBothOrdersAgree(c)) << "trial " << trial;
  }
}

// Told the first `whole` steps whole and the others by place.
struct PlaceRecorder : ChaseObserver {
  explicit PlaceRecorder(std::size_t wholeCount) : whole(wholeCount) {}
  std::size_t whole;
  std::vector<ChaseStep> steps;
  std::vector<StepPlace> placed;
  bool wholeAfterPlaces = false;
  void step(const ChaseStep& s) override {
    wholeAfterPlaces |= !placed.empty();
    steps.push_back(s);
  }
  std::size_t wholeSteps() const override { return whole; }
  void places(std::span<const StepPlace> batch) override {
    placed.insert(placed.end(), batch.begin(), batch.end());
  }
};

using StepFields = std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>;
StepFields fieldsOf(const ChaseStep& s) { return {s.dependency, s.row, s.otherRow, s.column}; }
StepFields fieldsOf(const StepPlace& s) { return {s.dependency, s.row, s.otherRow, s.column}; }

// An observer that asks for the first steps whole is told those whole and every later one by
// its place, in the order and with the fields that an observer of whole steps is told, all
// before the chase returns; the fixpoint is the same.
void expectPlacesFollowTheWholeSteps(const RandomCase& c) {
  const std::size_t columns = c.attributes.size();
  const NameIndex index(c.attributes);
  Tableau expected = Tableau::fromRows(columns, c.rows);
  StepRecorder full;
  chaseToFixpoint(expected, c.dependencies, c.attributes, index, &full);
  for (const std::size_t whole : {std::size_t{0}, std::size_t{1}, std::size_t{7}, SIZE_MAX}) {
    Tableau chased = Tableau::fromRows(columns, c.rows);
    PlaceRecorder recorder(whole);
    chaseToFixpoint(chased, c.dependencies, c.attributes, index, &recorder);
    ASSERT_EQ(chased, expected) << "whole " << whole;
    ASSERT_FALSE(recorder.wholeAfterPlaces) << "whole " << whole;
    const std::size_t wholeCount = std::min(whole, full.steps.size());
    ASSERT_EQ(recorder.steps.size(), wholeCount) << "whole " << whole;
    ASSERT_EQ(recorder.placed.size(), full.steps.size() - wholeCount) << "whole " << whole;
    for (std::size_t i = 0; i < wholeCount; ++i) {
      const ChaseStep& a = recorder.steps[i];
      const ChaseStep& b = full.steps[i];
      ASSERT_EQ(fieldsOf(a), fieldsOf(b)) << "step " << i << ", whole " << whole;
      ASSERT_EQ(std::tie(a.replaced, a.by, a.cellsChanged),
                std::tie(b.replaced, b.by, b.cellsChanged))
          << "step " << i << ", whole " << whole;
    }
    for (std::size_t i = 0; i < recorder.placed.size(); ++i) {
      ASSERT_EQ(fieldsOf(recorder.placed[i]), fieldsOf(full.steps[wholeCount + i]))
          << "step " << wholeCount + i << ", whole " << whole;
    }
  }
}

// Small random cases, and long chases whose places come in many batches.
TEST(ChaseToFixpoint, StepsToldByPlaceFollowInTheSameOrder) {
  std::mt19937 random(10);
  for (int trial = 0; trial < 2000; ++trial) {
    ASSERT_NO_FATAL_FAILURE(expectPlacesFollowTheWholeSteps(randomCase(random)))
        << "trial " << trial;
  }
  ASSERT_NO_FATAL_FAILURE(expectPlacesFollowTheWholeSteps(reversedChainCase(300)));
  ASSERT_NO_FATAL_FAILURE(expectPlacesFollowTheWholeSteps(manyLhsCase(300, "")));
  ASSERT_NO_FATAL_FAILURE(expectPlacesFollowTheWholeSteps(randomCase(random, 3000)));
}

}  // namespace
