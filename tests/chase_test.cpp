// The chase: whole runs to the fixpoint, single dependency applications that
// show the order of pairs, the column-wide equate, and the "error" exit.

#include "chase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "test_util.h"

namespace {

// The tableau that `dependencies` leave, starting from `start` with these columns.
std::string chased(const std::string& start, const std::vector<std::string>& dependencies,
                   const AttributeList& attributes) {
  Tableau tableau = tableauFromDump(start, attributes.size());
  chaseToFixpoint(tableau, dependenciesOf(dependencies), attributes);
  return tableau.dump();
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
      {"late change, next pass",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"C->D", "B->C"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
      {"change seen in the same pass",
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
      // Tableaux that no decomposition gives: equal symbols in several rows,
      // negative symbols, rows that become equal through a third.
      {"negative symbols win", "5 -3 / 5 7 / 7 7", {"A->B"}, {"A", "B"}, "5 -3 / 5 -3 / 7 -3"},
      {"transitive merges",
       "1 1 9 / 2 1 8 / 2 3 7",
       {"A->C", "B->C"},
       abc,
       "1 1 7 / 2 1 7 / 2 3 7"},
      {"dependency chain reversed",
       "0 0 1 1 / 2 0 0 2 / 3 3 0 0",
       {"C->D", "B->C", "A->B"},
       abcd,
       "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chased(c.start, c.dependencies, c.attributes), c.end) << c.comment;
  }
}

TEST(ApplyDependency, VisitsPairsInOrderAndSeesChangesAtOnce) {
  const AttributeList abcd = {"A", "B", "C", "D"};
  static const struct {
    const char* start;
    std::vector<std::string> dependencies;  // applied once each, in order
    const char* end;
  } cases[] = {
      // A change that an earlier dependency cannot see before the next pass.
      {"0 0 1 1 / 2 0 0 2 / 3 3 0 0", {"C->D", "B->C"}, "0 0 0 1 / 2 0 0 0 / 3 3 0 0"},
      // A later dependency sees it, and an equate reaches rows outside its pair.
      {"0 0 1 1 / 2 0 0 2 / 3 3 0 0", {"B->C", "C->D"}, "0 0 0 0 / 2 0 0 0 / 3 3 0 0"},
      // Pair (0, 1) first: 2 becomes 1 in column D; then (0, 2) brings 3 and 1 together.
      {"0 0 0 1 / 0 0 0 2 / 0 0 0 3", {"A->D"}, "0 0 0 1 / 0 0 0 1 / 0 0 0 1"},
  };
  for (const auto& c : cases) {
    Tableau tableau = tableauFromDump(c.start);
    for (const FunctionalDependency& dependency : dependenciesOf(c.dependencies)) {
      applyDependency(dependency, tableau, abcd);
    }
    EXPECT_EQ(tableau.dump(), c.end) << c.start;
  }
}

TEST(EquateRhsColumns, ReplacesTheLargerSymbolThroughoutTheColumn) {
  Tableau tableau = tableauFromDump("3 5 / 2 6 / 3 6 / 4 5");
  equateRhsColumns(0, 1, tableau, {"A", "B"}, {"A", "B"});
  EXPECT_EQ(tableau.dump(), "2 5 / 2 5 / 2 5 / 4 5");
  equateRhsColumns(2, 3, tableau, {"B", "B"}, {"A", "B"});
  EXPECT_EQ(tableau.dump(), "2 5 / 2 5 / 2 5 / 4 5");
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
  // An lhs name without a column, even after a dependency that applies.
  Tableau lhsCase = tableauFromDump("0 1 / 0 2");
  EXPECT_CHASE_ERROR(chaseToFixpoint(lhsCase, dependenciesOf({"A->B", "X->B"}), ab), out);
  // An rhs name without a column is treated the same.
  Tableau rhsCase = tableauFromDump("0 1 / 0 2");
  EXPECT_CHASE_ERROR(chaseToFixpoint(rhsCase, dependenciesOf({"A->X"}), ab), out);
  // The lhs name is looked up at the pair (0, 0) before any equate.
  Tableau firstPair = tableauFromDump("0 1 / 2 2");
  EXPECT_CHASE_ERROR(applyDependency(dependenciesOf({"X->B"})[0], firstPair, ab), out);
  std::filesystem::remove(out);
}

TEST(ChaseToFixpoint, NameWithoutColumnIsNotLookedUpWithFewerThanTwoRows) {
  const AttributeList ab = {"A", "B"};
  EXPECT_EQ(chased("0 1", {"X->Y"}, ab), "0 1");
  EXPECT_EQ(chased("", {"X->Y"}, ab), "");
}

}  // namespace
