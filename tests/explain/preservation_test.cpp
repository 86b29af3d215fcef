// Dependency preservation: textbook cases, a brute-force projection
// (closures of every subset of each component) on random schemas of up to 7
// attributes, and the size guard, which skips or stops with the sizes.

#include "explain/preservation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "analysed_schema.h"

namespace {

using Mask = std::uint32_t;  // a set of at most 32 columns

Mask maskOf(Columns columns) {
  Mask mask = 0;
  for (const std::uint32_t k : columns) mask |= Mask{1} << k;
  return mask;
}

struct MaskDependency {
  Mask lhs, rhs;
};

// The closure of `start` under `dependencies`, by passes until nothing changes.
Mask naiveClosure(Mask start, const std::vector<MaskDependency>& dependencies) {
  for (Mask before = ~start; before != start;) {
    before = start;
    for (const MaskDependency& d : dependencies) {
      if ((d.lhs & ~start) == 0) start |= d.rhs;
    }
  }
  return start;
}

// For each dependency, its rhs columns that the projections do not imply; the
// projections are S -> S+ n Ri for every subset S of every component Ri.
std::vector<Mask> bruteForceMissing(const ColumnSchema& schema) {
  std::vector<MaskDependency> all;
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) {
    all.push_back({maskOf(schema.lhs(d)), maskOf(schema.rhs(d))});
  }
  std::vector<MaskDependency> projected;
  for (std::size_t i = 0; i < schema.componentCount(); ++i) {
    const Mask r = maskOf(schema.component(i));
    // Every subset of r, the empty one included.
    for (Mask s = r;; s = (s - 1) & r) {
      projected.push_back({s, naiveClosure(s, all) & r});
      if (s == 0) break;
    }
  }
  std::vector<Mask> missing;
  for (const MaskDependency& d : all) missing.push_back(d.rhs & ~naiveClosure(d.lhs, projected));
  return missing;
}

// "A->B: C" for each dependency not implied, the missing names after the colon.
std::string lostText(const Preservation& result, const AnalysedSchema& s) {
  std::string text;
  for (const LostDependency& lost : result.notImplied) {
    if (!text.empty()) text += "; ";
    text += std::to_string(lost.dependency + 1) + ":";
    for (const std::uint32_t k : lost.missing) text += s.schema.attributes[k];
  }
  return text;
}

TEST(DependencyPreservation, TextbookCases) {
  static const struct {
    const char* schema;
    const char* lost;  // "d:names" for each dependency not implied
  } cases[] = {
      {"A,B\nB,C\n\nA->B\nB->C\n", ""},
      // A->C through A->B in AB and B->C in BC.
      {"A,B\nB,C\n\nA->B\nB->C\nA->C\n", ""},
      // The classic loss: AB->C with components AC and BC.
      {"A,C\nB,C\n\nA,B->C\nC->B\n", "1:C"},
      // C->A by C->B in BC, then B->A (from B->C->A) in AB.
      {"A,B\nB,C\n\nA->B\nB->C\nC->A\n", ""},
      // D is in no component: nothing projects onto it.
      {"A,B\nC\n\nA->D\n", "1:D"},
      // An empty lhs: implied only where a component holds its rhs.
      {"A\nC\n\nB\n", "1:B"},
      {"A,B\nC\n\nB\n", ""},
      // The rhs inside the lhs: trivially implied, whatever the components.
      {"A\nB\n\nA,B->A\n", ""},
      // Several lost, each with its own missing names.
      {"A,B\nC,D\n\nA->C\nB->D\nA->B\nA->C,D\n", "1:C; 2:D; 4:CD"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    const AnalysedSchema s = analysed(c.schema);
    const Preservation result = dependencyPreservation(s.columns);
    EXPECT_EQ(result.outcome, PreservationOutcome::kChecked);
    EXPECT_EQ(lostText(result, s), c.lost);
    EXPECT_EQ(result.preserved(), std::string(c.lost).empty());
  }
}

TEST(DependencyPreservation, AgreesWithBruteForceProjection) {
  std::mt19937 random(1820);
  int lost = 0;
  for (int n = 0; n < 6000; ++n) {
    const std::string text = randomSchemaText(random, {7, 4, 7});
    const AnalysedSchema s = analysed(text);
    const Preservation result = dependencyPreservation(s.columns);
    ASSERT_EQ(result.outcome, PreservationOutcome::kChecked);
    const std::vector<Mask> missing = bruteForceMissing(s.columns);
    std::size_t at = 0;
    for (std::size_t d = 0; d < missing.size(); ++d) {
      if (missing[d] == 0) continue;
      ++lost;
      ASSERT_LT(at, result.notImplied.size()) << text;
      ASSERT_EQ(result.notImplied[at].dependency, d) << text;
      ASSERT_EQ(maskOf(result.notImplied[at].missing), missing[d]) << text;
      ++at;
    }
    ASSERT_EQ(at, result.notImplied.size()) << text;
  }
  EXPECT_GT(lost, 2000);
}

// "X12": a prefix and a number, appended to `text`.
void appendName(std::string& text, const char* prefix, int number) {
  text += prefix;
  text += std::to_string(number);
}

// n components of two names out of n, and n dependencies A,B->C: far too many left sides
// to follow within the budget, so it is skipped before it starts.
TEST(DependencyPreservation, SkipsLargeInputsWithTheirSizes) {
  std::mt19937 random(21);
  const int n = 20000;
  std::uniform_int_distribution<int> name(0, n - 1);
  std::string text;
  for (int i = 0; i < n; ++i) {
    appendName(text, "A", name(random));
    appendName(text, ",A", name(random));
    text += '\n';
  }
  text += '\n';
  for (int i = 0; i < n; ++i) {
    appendName(text, "A", name(random));
    appendName(text, ",A", name(random));
    appendName(text, "->A", name(random));
    text += '\n';
  }
  const AnalysedSchema s = analysed(text);
  const Preservation result = dependencyPreservation(s.columns);
  EXPECT_EQ(result.outcome, PreservationOutcome::kSkipped);
  EXPECT_FALSE(result.preserved());
  EXPECT_TRUE(result.notImplied.empty());
  EXPECT_EQ(result.dependencies, std::size_t{n});
  EXPECT_EQ(result.components, std::size_t{n});
  EXPECT_EQ(result.columns, s.schema.attributes.size());
  EXPECT_EQ(result.componentNames, s.columns.componentNames());
  EXPECT_GT(result.leftSides, std::size_t{n} * 9 / 10);
  EXPECT_EQ(result.estimatedWork, result.leftSides * result.componentNames);
  EXPECT_GT(result.estimatedWork, kPreservationWork);
  EXPECT_LE(result.work, kPreservationWork);
}

// A chain X1,X2 / X2,X3 / ... with Xi->Xi+1, and X1->Xm: one left side to follow, but
// each look at a component closes over the rest of the chain.
TEST(DependencyPreservation, StopsWhenTheWorkRunsPastTheBudget) {
  const int m = 200;
  std::string text;
  for (int i = 1; i < m; ++i) {
    appendName(text, "X", i);
    appendName(text, ",X", i + 1);
    text += '\n';
  }
  text += '\n';
  for (int i = 1; i < m; ++i) {
    appendName(text, "X", i);
    appendName(text, "->X", i + 1);
    text += '\n';
  }
  appendName(text, "X1->X", m);
  text += '\n';
  const AnalysedSchema s = analysed(text);
  EXPECT_TRUE(dependencyPreservation(s.columns).preserved());
  const Preservation stopped = dependencyPreservation(s.columns, 5000);
  EXPECT_EQ(stopped.outcome, PreservationOutcome::kStoppedAtBudget);
  EXPECT_EQ(stopped.leftSides, 1u);
  EXPECT_LT(stopped.estimatedWork, 5000u);
  EXPECT_GT(stopped.work, 5000u);
  EXPECT_TRUE(stopped.notImplied.empty());
}

}  // namespace
