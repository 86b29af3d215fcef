// The counterexample of a lossy verdict: worked cases as dumps, and on
// random small schemas a naive computation of the projections and of their
// natural join, which must hold the spurious tuple while r does not, and a
// naive check that every dependency holds on r; the dependency check also
// catches violations on tableaux that are not chased; large tableaux are cut
// and the work stays within the stored cells and the budget.

#include "explain/counterexample.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysed_schema.h"
#include "explain/display.h"
#include "reference_chase.h"
#include "test_util.h"

namespace {

using Tuple = std::map<std::uint32_t, Symbol>;  // column -> symbol

std::string symbolsText(const std::vector<Symbol>& symbols) {
  std::string text;
  for (const Symbol s : symbols) {
    if (!text.empty()) text += ' ';
    text += symbolText(s);
  }
  return text;
}

// "r: a a / b2 a; 1: a a @1, b2 a @2 (w1); holds fails": r when complete, each
// projection's tuples with their first rows and its witness row, each check.
std::string dump(const Counterexample& c) {
  std::string text = "r:";
  for (const std::vector<Symbol>& row : c.relation) {
    text += text == "r:" ? " " : " / ";
    text += symbolsText(row);
  }
  for (const Projection& p : c.projections) {
    text += "; " + std::to_string(p.component + 1) + ":";
    for (std::size_t t = 0; t < p.tuples.size(); ++t) {
      text += t == 0 ? " " : ", ";
      text += symbolsText(p.tuples[t].symbols) + " @" + std::to_string(p.tuples[t].firstRow + 1);
    }
    text += " (w" + std::to_string(p.witnessRow + 1) + ")";
  }
  text += ";";
  for (const DependencyCheck& check : c.dependencies) text += check.holds ? " holds" : " fails";
  return text;
}

// The tuples of `matrix` over `columns`, each once, in the order of their first rows.
std::vector<std::pair<std::size_t, std::vector<Symbol>>> naiveProjection(const SymbolMatrix& matrix,
                                                                         Columns columns) {
  std::vector<std::pair<std::size_t, std::vector<Symbol>>> tuples;
  std::set<std::vector<Symbol>> seen;
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    std::vector<Symbol> tuple;
    for (const std::uint32_t k : columns) tuple.push_back(matrix[i][k]);
    if (seen.insert(tuple).second) tuples.emplace_back(i, tuple);
  }
  return tuples;
}

// The natural join of the projections of `matrix` on every component.
std::set<Tuple> naiveJoin(const SymbolMatrix& matrix, const ColumnSchema& columns) {
  std::set<Tuple> joined = {Tuple{}};
  for (std::size_t i = 0; i < columns.componentCount(); ++i) {
    const Columns component = columns.component(i);
    std::set<Tuple> next;
    for (const auto& [row, symbols] : naiveProjection(matrix, component)) {
      for (Tuple tuple : joined) {
        bool agrees = true;
        for (std::size_t p = 0; p < component.size(); ++p) {
          const auto [it, fresh] = tuple.emplace(component[p], symbols[p]);
          agrees = agrees && (fresh || it->second == symbols[p]);
        }
        if (agrees) next.insert(tuple);
      }
    }
    joined = std::move(next);
  }
  return joined;
}

// Whether every pair of rows that agrees on the lhs agrees on the rhs.
bool naiveHolds(const SymbolMatrix& matrix, Columns lhs, Columns rhs) {
  for (std::size_t i = 0; i < matrix.size(); ++i) {
    for (std::size_t j = i + 1; j < matrix.size(); ++j) {
      bool agree = true;
      for (const std::uint32_t k : lhs) agree = agree && matrix[i][k] == matrix[j][k];
      for (const std::uint32_t k : rhs) {
        if (agree && matrix[i][k] != matrix[j][k]) return false;
      }
    }
  }
  return true;
}

TEST(Counterexample, WorkedCases) {
  static const struct {
    const char* comment;
    const char* schema;
    const char* dump;
    std::size_t coveredAllARow;  // 1-based; 0 for none
  } cases[] = {
      {"the textbook's three components", "A,B\nB,C\nC,D\n\nA->B\nB->C\nC,D->A\n",
       "r: a a a b1 / b2 a a b2 / b3 b3 a a; 1: a a @1, b2 a @2, b3 b3 @3 (w1); "
       "2: a a @1, b3 a @3 (w1); 3: a b1 @1, a b2 @2, a a @3 (w3); holds holds holds",
       0},
      {"no dependency", "A,B\nC,D\n\n",
       "r: a a b1 b1 / b2 b2 a a; 1: a a @1, b2 b2 @2 (w1); 2: b1 b1 @1, a a @2 (w2);", 0},
      {"two equal rows give one tuple of r's projections", "A\nA\nB\n\n",
       "r: a b1 / a b2 / b3 a; 1: a @1, b3 @3 (w1); 2: a @1, b3 @3 (w1); 3: b1 @1, b2 @2, a @3 "
       "(w3);",
       0},
      {"C in no component: a row is a on A and B", "A,B\nB\n\nB->C\n",
       "r: a a b1 / b2 a b1; 1: a a @1, b2 a @2 (w1); 2: a @1 (w1); holds", 1},
      {"an empty lhs", "A,B\nC\n\nB\n",
       "r: a a b1 / b2 a a; 1: a a @1, b2 a @2 (w1); 2: b1 @1, a @2 (w2); holds", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const AnalysedSchema s = analysed(c.schema);
    const Counterexample counterexample = counterexampleOf(s.chased, s.columns);
    EXPECT_TRUE(counterexample.complete);
    EXPECT_EQ(dump(counterexample), c.dump);
    EXPECT_EQ(counterexample.coveredAllARow,
              c.coveredAllARow == 0 ? counterexample.rows : c.coveredAllARow - 1);
  }
  const AnalysedSchema empty = analysed("\nA->B\n");
  const Counterexample none = counterexampleOf(empty.chased, empty.columns);
  EXPECT_EQ(dump(none), "r:; holds");
  EXPECT_EQ(none.uncovered, (ColumnSet{0, 1}));
}

// Everything that the counterexample says of one lossy schema, checked naively.
void expectNaivelyRight(const AnalysedSchema& s, const Tableau& chased) {
  const Counterexample c = counterexampleOf(chased, s.columns);
  const SymbolMatrix r = toMatrix(s.chased);
  ASSERT_TRUE(c.complete);
  EXPECT_EQ(c.relation, r);
  ASSERT_EQ(c.projections.size(), s.columns.componentCount());
  for (const Projection& p : c.projections) {
    const auto naive = naiveProjection(r, s.columns.component(p.component));
    ASSERT_TRUE(p.counted);
    EXPECT_EQ(p.tupleCount, naive.size());
    ASSERT_EQ(p.tuples.size(), naive.size());
    for (std::size_t t = 0; t < naive.size(); ++t) {
      EXPECT_EQ(p.tuples[t].firstRow, naive[t].first);
      EXPECT_EQ(p.tuples[t].symbols, naive[t].second);
    }
    // The witness is the first tuple that is all a, and comes from the row named.
    ASSERT_LT(p.witnessTuple, p.tuples.size());
    EXPECT_EQ(p.tuples[p.witnessTuple].firstRow, p.witnessRow);
    for (std::size_t t = 0; t <= p.witnessTuple; ++t) {
      const bool allA = p.tuples[t].symbols == std::vector<Symbol>(p.tuples[t].symbols.size(), 0);
      EXPECT_EQ(allA, t == p.witnessTuple);
    }
  }
  // The join holds the all-a tuple over the covered columns, and every tuple of r's
  // projection on them; r lacks it exactly when no row is a on every covered column.
  Tuple spurious;
  for (std::size_t i = 0; i < s.columns.componentCount(); ++i) {
    for (const std::uint32_t k : s.columns.component(i)) spurious[k] = 0;
  }
  const std::set<Tuple> joined = naiveJoin(r, s.columns);
  EXPECT_TRUE(joined.count(spurious));
  std::size_t coveredAllARow = r.size();
  for (std::size_t i = r.size(); i-- > 0;) {
    Tuple tuple;
    for (const auto& [k, symbol] : spurious) tuple[k] = r[i][k];
    EXPECT_TRUE(joined.count(tuple));
    if (tuple == spurious) coveredAllARow = i;
  }
  EXPECT_EQ(c.coveredAllARow, coveredAllARow);
  if (c.uncovered.empty()) {
    EXPECT_EQ(coveredAllARow, r.size()) << "the spurious tuple is in r";
  }
  for (std::size_t d = 0; d < s.columns.dependencyCount(); ++d) {
    EXPECT_TRUE(c.dependencies[d].checked);
    EXPECT_TRUE(c.dependencies[d].holds);
    EXPECT_TRUE(naiveHolds(r, s.columns.lhs(d), s.columns.rhs(d)));
  }
}

TEST(Counterexample, NaiveJoinOnRandomSchemas) {
  std::mt19937 random(18);
  int lossy = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string text = randomSchemaText(random, {5, 5, 6});
    const AnalysedSchema s = analysed(text);
    if (s.lossless) continue;
    ++lossy;
    SCOPED_TRACE(text);
    expectNaivelyRight(s, s.chased);
    // The same cells stored otherwise: none that holds its row's own symbol.
    expectNaivelyRight(s, Tableau::fromRows(s.chased.columnCount(), toMatrix(s.chased)));
    if (testing::Test::HasFailure()) return;
  }
  EXPECT_GT(lossy, 1000);
}

// On tableaux that are not chased, dependencies fail: the check finds it on its own.
TEST(Counterexample, ChecksDependenciesOnTheirOwn) {
  std::mt19937 random(1818);
  int failed = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string text = randomSchemaText(random, {5, 5, 6});
    AnalysedSchema s = analysed(text);
    s.chased = buildInitialTableau(decompositionOf(s.schema), s.schema.attributes);
    const Counterexample c = counterexampleOf(s.chased, s.columns);
    const SymbolMatrix r = toMatrix(s.chased);
    for (std::size_t d = 0; d < s.columns.dependencyCount(); ++d) {
      const DependencyCheck& check = c.dependencies[d];
      SCOPED_TRACE(text + "dependency " + std::to_string(d + 1));
      ASSERT_TRUE(check.checked);
      ASSERT_EQ(check.holds, naiveHolds(r, s.columns.lhs(d), s.columns.rhs(d)));
      if (check.holds) continue;
      ++failed;
      // The violation named is one: the rows agree on the lhs and differ in the column.
      for (const std::uint32_t k : s.columns.lhs(d)) {
        EXPECT_EQ(r[check.row][k], r[check.otherRow][k]);
      }
      EXPECT_TRUE(isSubset(ColumnSet{check.column}, s.columns.rhs(d)));
      EXPECT_NE(r[check.row][check.column], r[check.otherRow][check.column]);
    }
  }
  EXPECT_GT(failed, 1000);
}

// In a spine, row i+1 changes in A0 by S->A0; the S column is all a.
TEST(Counterexample, LargeTableauxInPart) {
  const AnalysedSchema s = analysed(spine(400, "S->A0\nS->A1\n"));
  const Counterexample c = counterexampleOf(s.chased, s.columns);
  EXPECT_FALSE(c.complete);
  EXPECT_TRUE(c.relation.empty());
  ASSERT_EQ(c.projections.size(), kProjectionsShown);
  const SymbolMatrix r = toMatrix(s.chased);
  for (const Projection& p : c.projections) {
    const auto naive = naiveProjection(r, s.columns.component(p.component));
    ASSERT_TRUE(p.counted);
    EXPECT_EQ(p.tupleCount, naive.size());
    ASSERT_EQ(p.tuples.size(), std::min(naive.size(), kTuplesShown));
    for (std::size_t t = 0; t < p.tuples.size(); ++t)
      EXPECT_EQ(p.tuples[t].symbols, naive[t].second);
  }
  EXPECT_EQ(c.projections[0].tupleCount, 1u);    // S,A0: all a
  EXPECT_EQ(c.projections[5].tupleCount, 400u);  // S,A5: a and every row's own symbol
  EXPECT_EQ(c.dependencies.size(), 2u);
  EXPECT_TRUE(c.dependencies[0].holds && c.dependencies[1].holds);

  // The work follows the stored cells, not rows x columns (4 billion cells here).
  const AnalysedSchema large = analysed(spine(20000, "S->A0\nS->A1\nS->A2\n"));
  const Counterexample cut = counterexampleOf(large.chased, large.columns);
  EXPECT_TRUE(cut.dependencies[2].checked && cut.dependencies[2].holds);
  EXPECT_EQ(cut.projections[1].tupleCount, 1u);
  EXPECT_EQ(cut.projections[19].tupleCount, 20000u);
  EXPECT_LE(cut.work, 10 * (large.chased.storedCellCount() + large.chased.rowCount()));
}

TEST(Counterexample, StopsAtTheBudget) {
  const AnalysedSchema s = analysed(spine(400, "S->A0\nS->A1\n"));
  // Enough for the projections of A5 and later, whose columns hold one a each, and no more.
  const Counterexample c = counterexampleOf(s.chased, s.columns, 100);
  EXPECT_LE(c.work, 100u);
  EXPECT_FALSE(c.projections[0].counted);
  EXPECT_EQ(c.projections[0].witnessRow, 0u);
  EXPECT_TRUE(c.projections[5].counted);
  EXPECT_EQ(c.projections[5].tupleCount, 400u);
  EXPECT_FALSE(c.dependencies[0].checked);
}

}  // namespace
