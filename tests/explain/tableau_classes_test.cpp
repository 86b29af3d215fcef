// The classes under merges against a plain matrix, on random tableaux whose
// stored cells hold any symbols (another row's, repeated, negative).

#include "explain/tableau_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "reference_chase.h"

namespace {

// Runs each random tableau through two models in step: a plain matrix rewritten cell by cell, and
// the classes under test. Both start from the same cells and take the same merges of two rows'
// symbols in one column. After each merge the reported result and that column are compared, and at
// the end of a trial the whole tableau.
TEST(TableauClasses, MergesAsThePlainMatrixDoes) {
  std::mt19937 random(107);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int trial = 0; trial < 3000; ++trial) {
    const int rows = pick(1, 6);
    const int columns = pick(1, 4);
    const bool arbitrary = pick(0, 1) == 0;
    SymbolMatrix matrix(rows, std::vector<Symbol>(columns));
    for (int i = 0; i < rows; ++i) {
      for (int k = 0; k < columns; ++k) {
        matrix[i][k] = arbitrary ? pick(-1, rows + 1) : (pick(0, 2) == 0 ? 0 : i + 1);
      }
    }
    const Tableau start = Tableau::fromRows(columns, matrix);
    TableauClasses classes(start);
    for (int m = pick(0, 12); m > 0; --m) {
      const int column = pick(0, columns - 1);
      const int a = pick(0, rows - 1);
      const int b = pick(0, rows - 1);
      const Symbol x = matrix[a][column];
      const Symbol y = matrix[b][column];
      std::vector<std::uint32_t> madeAllZero;
      std::uint32_t cells = 0;
      for (int i = 0; i < rows; ++i) {
        // The smaller symbol wins: merging 3 with 0 turns each 3 of this column into 0, and with
        // -1 present even 0 is replaced. Equal symbols, as when a == b, change nothing.
        if (x == y || matrix[i][column] != std::max(x, y)) continue;
        const bool hadAllZero =
            std::all_of(matrix[i].begin(), matrix[i].end(), [](Symbol s) { return s == 0; });
        matrix[i][column] = std::min(x, y);
        ++cells;
        const bool hasAllZero =
            std::all_of(matrix[i].begin(), matrix[i].end(), [](Symbol s) { return s == 0; });
        // A row {0, 3} enters here when 3 becomes 0 in its second column. Rows are added in
        // ascending order, and the comparison below expects that order too.
        if (hasAllZero && !hadAllZero) madeAllZero.push_back(static_cast<std::uint32_t>(i));
      }
      const std::optional<TableauClasses::Merge> merge = classes.merge(column, a, b);
      ASSERT_EQ(merge.has_value(), x != y) << start.dump();
      if (merge) {
        EXPECT_EQ(merge->replaced, std::max(x, y));
        EXPECT_EQ(merge->by, std::min(x, y));
        EXPECT_EQ(merge->cells, cells);
        EXPECT_EQ(classes.rowsMadeAllZero(), madeAllZero) << start.dump();
      }
      // Read back even when nothing was merged, so a merge of equal symbols must leave the column
      // as it was.
      std::vector<Symbol> symbols;
      classes.columnSymbols(column, symbols);
      for (int i = 0; i < rows; ++i) EXPECT_EQ(symbols[i], matrix[i][column]);
    }
    // The steps above compare only the merged column; this also catches a merge that disturbed
    // another one.
    ASSERT_EQ(toMatrix(classes.tableau()), matrix) << start.dump();
  }
}

}  // namespace
