// The text form of a functional dependency.

#include "core/schema_types.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Commas stand between names even when a name is empty, so {"A", "", "B"} gives "A,,B". The arrow
// is written even with both sides empty.
TEST(WriteDependency, JoinsSidesWithCommasAndArrow) {
  static const struct {
    FunctionalDependency dependency;
    const char* text;
  } cases[] = {
      {{{"A", "B"}, {"C"}}, "A,B->C"},
      {{{}, {"C"}}, "->C"},
      {{{"A", "", "B"}, {"", "C"}}, "A,,B->,C"},
      {{{" A"}, {"B "}}, " A->B "},
      {{{}, {}}, "->"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    writeDependency(out, c.dependency);
    EXPECT_EQ(out.str(), c.text);
  }
}

// The ";" reaches out only if the returned stream is the one passed in.
TEST(WriteDependency, ReturnsTheStreamForFurtherOutput) {
  std::ostringstream out;
  writeDependency(out, {{"A"}, {"B"}}) << ";";
  EXPECT_EQ(out.str(), "A->B;");
}

}  // namespace
