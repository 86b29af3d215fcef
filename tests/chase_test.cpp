// The tool's chase: worked cases with their chased tableaux, a comparison
// with the step-by-step reference chase on thousands of random tableaux, and
// the "error" exit.

#include "chase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "reference_chase.h"
#include "test_util.h"

namespace {

// The tableau that `dependencies` leave, starting from `start` with these columns.
std::string chased(const std::string& start, const std::vector<std::string>& dependencies,
                   const AttributeList& attributes) {
  Tableau tableau = tableauFromDump(start, attributes.size());
  chaseToFixpoint(tableau, dependenciesOf(dependencies), attributes);
  return tableau.dump();
}

// The same through the reference chase.
std::string referenceChased(const std::string& start, const std::vector<std::string>& dependencies,
                            const AttributeList& attributes) {
  SymbolMatrix rows = toMatrix(tableauFromDump(start, attributes.size()));
  referenceChase(rows, dependenciesOf(dependencies), attributes);
  return Tableau(attributes.size(), rows).dump();
}

TEST(ChaseToFixpoint, ReachesTheFixpoint) {
  const AttributeList abc = {"A", "B", "C"};
  const AttributeList abcd = {"A", "B", "C", "D"};
  static const struct {
    const char* comment;
    const char* start;
    std::vector<std::string> dependencies;
    AttributeList attributes;
    const char* end;
  } cases[] = {
      {"one step", "0 0 1 / 2 0 0", {"B->C"}, abc, "0 0 0 / 2 0 0"},
      {"late change",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"C->D", "B->C"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
      {"change seen by a later dependency",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"B->C", "C->D"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
      {"empty lhs: each rhs column takes its least symbol",
       "0 1 1 / 2 0 2 / 3 3 0",
       {"B"},
       abc,
       "0 0 1 / 2 0 2 / 3 0 0"},
      {"no zero to bring", "0 0 1 / 0 0 2", {"A->C"}, abc, "0 0 1 / 0 0 1"},
      {"pair disagrees", "0 0 1 1 / 2 2 0 0", {"A->C"}, abcd, "0 0 1 1 / 2 2 0 0"},
      {"no dependencies", "0 0 1 / 2 0 0", {}, abc, "0 0 1 / 2 0 0"},
      {"one row", "0 1 1", {"A->B", "C"}, abc, "0 1 1"},
      {"no rows", "", {"A->B"}, abc, ""},
      {"A->A changes nothing", "0 1 / 0 2", {"A->A"}, {"A", "B"}, "0 1 / 0 2"},
      {"rhs names a column twice", "0 1 / 0 2", {"A->B,B"}, {"A", "B"}, "0 1 / 0 1"},
      {"lhs in rhs too", "0 1 / 0 2", {"A->A,B"}, {"A", "B"}, "0 1 / 0 1"},
      {"reversed chain",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"C->D", "B->C", "A->B"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
      // Tableaux that no decomposition gives: equal symbols in several rows,
      // negative symbols, another row's symbol, merges through a third row.
      {"negative symbols win", "5 -3 / 5 7 / 7 7", {"A->B"}, {"A", "B"}, "5 -3 / 5 -3 / 7 -3"},
      {"transitive merges",
       "1 1 9 / 2 1 8 / 2 3 7",
       {"A->C", "B->C"},
       abc,
       "1 1 7 / 2 1 7 / 2 3 7"},
      {"a stored cell holds another row's symbol",
       "1 5 / 1 6 / 9 1",
       {"A->B"},
       {"A", "B"},
       "1 5 / 1 5 / 9 1"},
      {"row symbol shared with a stored cell",
       "2 7 / 2 8 / 9 9",
       {"A->B"},
       {"A", "B"},
       "2 7 / 2 7 / 9 9"},
      // The list holds A twice: names find the first A; the second column stays.
      {"attribute listed twice", "0 1 0 / 0 2 2", {"A->B"}, {"A", "B", "A"}, "0 1 0 / 0 1 2"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chased(c.start, c.dependencies, c.attributes), c.end) << c.comment;
    EXPECT_EQ(referenceChased(c.start, c.dependencies, c.attributes), c.end) << c.comment;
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
  }
  return c;
}

std::string textOf(const DependencyList& dependencies) {
  std::ostringstream text;
  for (const FunctionalDependency& dependency : dependencies)
    writeDependency(text, dependency) << ' ';
  return text.str();
}

TEST(ChaseToFixpoint, LeavesTheSameCellsAsTheReferenceChase) {
  std::mt19937 random(20261220);
  for (int trial = 0; trial < 20000; ++trial) {
    const RandomCase c = randomCase(random);
    const std::size_t columns = c.attributes.size();
    Tableau fast(columns, c.rows);
    chaseToFixpoint(fast, c.dependencies, c.attributes);
    SymbolMatrix reference = c.rows;
    referenceChase(reference, c.dependencies, c.attributes);
    const Tableau expected(columns, reference);
    ASSERT_EQ(fast.dump(), expected.dump())
        << "start " << Tableau(columns, c.rows).dump() << ", attributes " << bracketed(c.attributes)
        << ", dependencies " << textOf(c.dependencies);
    ASSERT_EQ(fast, expected);
    ASSERT_EQ(hasDistinguishedRow(fast), hasDistinguishedRow(expected));
  }
}

TEST(ChaseToFixpoint, LargerTableauxMatchTheReferenceToo) {
  // Enough rows for columns to outgrow their small storage.
  std::mt19937 random(42);
  for (int trial = 0; trial < 40; ++trial) {
    const RandomCase c = randomCase(random, 150);
    Tableau fast(c.attributes.size(), c.rows);
    chaseToFixpoint(fast, c.dependencies, c.attributes);
    SymbolMatrix reference = c.rows;
    referenceChase(reference, c.dependencies, c.attributes);
    ASSERT_EQ(fast, Tableau(c.attributes.size(), reference))
        << "attributes " << bracketed(c.attributes) << ", dependencies " << textOf(c.dependencies);
  }
}

// Runs `body` in a child process whose standard output goes to `outPath`; the
// path is fixed so that a child that re-runs the test from its start finds it.
#define EXPECT_CHASE_ERROR(body, outPath)                                          \
  std::filesystem::remove(outPath);                                                \
  EXPECT_EXIT(                                                                     \
      {                                                                            \
        if (std::freopen((outPath).c_str(), "w", stdout) == nullptr) std::abort(); \
        body;                                                                      \
      },                                                                           \
      testing::ExitedWithCode(kErrorExitStatus), "");                              \
  EXPECT_EQ(readFile(outPath), storedText("error\n"))

TEST(ChaseDeathTest, NameWithoutColumnEndsTheRunWithError) {
  const std::string out =
      (std::filesystem::temp_directory_path() / "lossless-join-chase-error.txt").string();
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
  std::filesystem::remove(out);
}

TEST(ChaseToFixpoint, NameWithoutColumnIsNotLookedUpWithFewerThanTwoRows) {
  const AttributeList ab = {"A", "B"};
  EXPECT_EQ(chased("0 1", {"X->Y"}, ab), "0 1");
  EXPECT_EQ(chased("", {"X->Y"}, ab), "");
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

}  // namespace

namespace {

struct StepRecorder : ChaseObserver {
  std::vector<ChaseStep> steps;
  void step(const ChaseStep& s) override { steps.push_back(s); }
};

// Each recorded step holds when it is taken on the plain matrix, and the
// steps alone lead to the fixpoint.
TEST(ChaseToFixpoint, ObservedStepsReplayToTheFixpoint) {
  std::mt19937 random(8);
  for (int trial = 0; trial < 5000; ++trial) {
    const RandomCase c = randomCase(random);
    Tableau fast(c.attributes.size(), c.rows);
    StepRecorder recorder;
    chaseToFixpoint(fast, c.dependencies, c.attributes, NameIndex(c.attributes), &recorder);
    SymbolMatrix replay = c.rows;
    for (const ChaseStep& s : recorder.steps) {
      const FunctionalDependency& dependency = c.dependencies.at(s.dependency);
      for (const AttributeName& name : dependency.lhs) {
        const auto k = static_cast<std::size_t>(findAttributeIndex(c.attributes, name));
        ASSERT_EQ(replay[s.row][k], replay[s.otherRow][k]) << "trial " << trial;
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
    ASSERT_EQ(Tableau(c.attributes.size(), replay), fast) << "trial " << trial;
  }
}

}  // namespace
