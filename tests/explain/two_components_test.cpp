// The two-component test: textbook cases as one row each, and agreement with
// the chase's verdict on every two-component schema of a random sweep.

#include "explain/two_components.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "analysed_schema.h"

namespace {

// Column sets by their names: "AC".
std::string namesOf(Columns columns, const AttributeList& attributes) {
  std::string text;
  for (const std::uint32_t k : columns) text += attributes[k];
  return text;
}

TEST(TwoComponentTest, TextbookCases) {
  static const struct {
    const char* schema;
    const char* common;
    const char* closure;
    bool first, second;  // the closure holds R1, R2
    const char* uncovered;
    bool lossless;
  } cases[] = {
      // (B)+ = BC holds R2 = BC.
      {"A,B\nB,C\n\nB->C\n", "B", "BC", false, true, "", true},
      // (B)+ = B: neither.
      {"A,B\nB,C\n\nA->B\n", "B", "B", false, false, "", false},
      // (AB)+ = ABC holds R1.
      {"A,B,C\nA,B,D\n\nA,B->C\n", "AB", "ABC", true, false, "", true},
      // Nothing in common and no empty lhs: the closure is empty.
      {"A\nB\n\nA->B\n", "", "", false, false, "", false},
      // An empty lhs: every row agrees on it, so ()+ holds B and R2 = B.
      {"A\nB\n\nB\n", "", "B", false, true, "", true},
      // The closure holds R1, but D is in neither component: lossy.
      {"A,B\nB,C\n\nB->A\nC->D\n", "B", "AB", true, false, "D", false},
      // Equal components: the closure of R1 is R1.
      {"A,B\nB,A\n\n", "AB", "AB", true, true, "", true},
      // A chain through an attribute that only the dependencies name.
      {"A,B\nB,C\n\nB->D\nD->C\n", "B", "BCD", false, true, "D", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    const AnalysedSchema s = analysed(c.schema);
    const std::optional<TwoComponentTest> test = twoComponentTest(s.columns);
    ASSERT_TRUE(test.has_value());
    EXPECT_EQ(namesOf(test->common, s.schema.attributes), c.common);
    EXPECT_EQ(namesOf(test->closure, s.schema.attributes), c.closure);
    EXPECT_EQ(test->closureHoldsFirst, c.first);
    EXPECT_EQ(test->closureHoldsSecond, c.second);
    EXPECT_EQ(namesOf(test->uncovered, s.schema.attributes), c.uncovered);
    EXPECT_EQ(test->lossless, c.lossless);
    EXPECT_EQ(test->lossless, s.lossless);
  }
  for (const char* other : {"", "A\n", "A\nB\nC\n\nA->B\n"}) {
    EXPECT_FALSE(twoComponentTest(analysed(other).columns).has_value()) << other;
  }
}

TEST(TwoComponentTest, AgreesWithTheChase) {
  std::mt19937 random(1819);
  int cases = 0;
  int lossless = 0;
  for (int n = 0; n < 40000; ++n) {
    const std::string text = randomSchemaText(random, {6, 2, 6});
    const AnalysedSchema s = analysed(text);
    const std::optional<TwoComponentTest> test = twoComponentTest(s.columns);
    ASSERT_EQ(test.has_value(), s.columns.componentCount() == 2);
    if (!test) continue;
    ++cases;
    lossless += s.lossless;
    ASSERT_EQ(test->lossless, s.lossless) << text;
  }
  // Both verdicts are well represented.
  EXPECT_GT(lossless, 500);
  EXPECT_GT(cases - lossless, 1000);
}

}  // namespace
