// The whole lossless-join test, from the lists to the verdict.

#include "core/verdict.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/schema_reader.h"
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

// The verdict on the lists as lossless-join reads them (a NumberedSchema),
// against the verdict on the same text read into names.
bool numberedVerdict(const std::string& text) {
  std::istringstream schema(text);
  std::ostringstream report;
  NumberedSchema numbered;
  readSchemaFile(schema, report, numbered);
  return isLosslessJoin(numbered);
}

bool namedVerdict(const std::string& text) {
  const SchemaRead read = readSchemaText(text);
  return isLosslessJoin(read.attributes, read.dependencies, read.decomposition);
}

// A column that no rhs names keeps its starting cells: when no component
// names all such columns, no row can end all 0, and the numbered verdict is
// lossy without a chase; otherwise the chase decides.
TEST(IsLosslessJoin, NumberedSchemaLooksAtColumnsThatNoRhsNames) {
  static const struct {
    const char* text;
    bool lossless;
  } cases[] = {
      // No component names both A and C, which no rhs names.
      {"A,B\nB,C\n\nA->B\n", false},
      {"A,B\nB,C\n\nD->A\n", false},  // D, in no component, is in no rhs
      {"A,B\nA,C\n\nC->B\n", false},  // A,C names them all, and stays lossy
      {"A,B\nB,C\n\nB->C\n", true},
      // C is in the rhs of a dependency that cannot change it.
      {"A,B\nB,C\n\nA,C->C\n", false},
      {"A,B\nB,C\n\nA,C->C\nB->C\n", true},
      // A repeated name counts once: A,A,B names both of A and B.
      {"A,A,B\nB,C\n\nB->C\n", true},
      {"A,B\nC\n\nA\nB\nC\n", true},  // empty lhs, every name in an rhs
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numberedVerdict(c.text), c.lossless) << c.text;
    EXPECT_EQ(namedVerdict(c.text), c.lossless) << c.text;
  }
}

TEST(IsLosslessJoin, NumberedSchemaGivesTheSameVerdict) {
  static const char* const texts[] = {
      "A,B\nB,C\n\nB->C\n", "A,B\nB,C\n", "A,B,C\n", "A,B\nA,B\n\nA->C\n",
      "A,A,B\n\nA->B\n",  // a component that repeats a name
      "A,B\n\nA->C\n",    // one row: nothing changes
      "\nA->B\n",         // no rows
      "A\nB\n\nB\n",      // an empty lhs
  };
  for (const char* text : texts) EXPECT_EQ(numberedVerdict(text), namedVerdict(text)) << text;
  std::mt19937 random(5);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto names = [&](int low, int high) {
    std::string list;
    for (int n = pick(low, high); n > 0; --n)
      list += std::string(list.empty() ? "" : ",") + char('A' + pick(0, 4));
    return list;
  };
  int lossless = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text;
    for (int i = pick(0, 6); i > 0; --i) text += names(1, 4) + "\n";
    text += "\n";
    for (int d = pick(0, 8); d > 0; --d) text += names(0, 2) + "->" + names(1, 2) + "\n";
    const bool expected = namedVerdict(text);
    lossless += expected;
    ASSERT_EQ(numberedVerdict(text), expected) << text;
  }
  EXPECT_GT(lossless, 100);  // both verdicts are well represented
  EXPECT_LT(lossless, 2900);
}

}  // namespace
