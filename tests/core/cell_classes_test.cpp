// The chase's cell store against a plain model: every cell's node, and the
// order in which a column gives its cells, which the explained chase's step
// order rests on: the order of addition until a column holds more than 64
// cells and more than one per 8 rows, ascending rows from then on, whether
// the column's cells are looked up by list, in the shared table or in a
// lookup array.

#include "core/cell_classes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

using Cells = std::vector<std::pair<std::uint32_t, Node>>;

Cells visited(const CellStore& store, std::uint32_t column) {
  Cells cells;
  store.forEachCell(column, [&](std::uint32_t row, Node node) { cells.emplace_back(row, node); });
  return cells;
}

bool turnsDense(std::size_t cells, std::size_t rows) { return cells > 64 && cells > rows / 8; }

// Adds cells in random rows of random columns, with the columns' cell counts
// far apart, and checks every column against the model after each addition to it.
void checkAgainstModel(std::size_t rows, std::size_t columns, std::size_t cells, bool lookupsAhead,
                       std::uint32_t seed) {
  std::mt19937 random(seed);
  CellStore store(rows, columns, lookupsAhead);
  std::vector<Cells> added(columns);
  std::vector<std::vector<Node>> nodeOf(columns, std::vector<Node>(rows, kNoNode));
  std::vector<std::uint32_t> freeRows(rows);
  for (Node node = 0; static_cast<std::size_t>(node) < cells; ++node) {
    // Column c is chosen about twice as often as column c + 1.
    std::uint32_t column = 0;
    while (column + 1 < columns && random() % 2 == 0) ++column;
    if (added[column].size() == rows) continue;
    std::uint32_t row = static_cast<std::uint32_t>(random() % rows);
    while (nodeOf[column][row] != kNoNode) row = (row + 1) % rows;
    ASSERT_EQ(store.find(row, column), kNoNode);
    store.add(row, column, node);
    added[column].emplace_back(row, node);
    nodeOf[column][row] = node;

    ASSERT_EQ(store.count(column), added[column].size());
    const bool dense = turnsDense(added[column].size(), rows);
    ASSERT_EQ(store.isSparse(column), !dense) << added[column].size() << " cells";
    Cells expected = added[column];
    if (dense) std::sort(expected.begin(), expected.end());
    ASSERT_EQ(visited(store, column), expected) << added[column].size() << " cells";
    ASSERT_EQ(store.cellsOf(column), expected);
    // A few rows, stored and not, looked up.
    for (int probe = 0; probe < 4; ++probe) {
      const std::uint32_t r = static_cast<std::uint32_t>(random() % rows);
      ASSERT_EQ(store.find(r, column), nodeOf[column][r]) << "row " << r;
    }
    ASSERT_EQ(store.find(row, column), node);
  }
  // At the end every cell of every column, so that a column whose cells another's overwrote
  // shows too.
  for (std::uint32_t column = 0; column < columns; ++column) {
    for (std::uint32_t row = 0; row < rows; ++row) {
      ASSERT_EQ(store.find(row, column), nodeOf[column][row])
          << "row " << row << " column " << column;
    }
  }
}

TEST(CellStore, KeepsEveryNodeAndTheOrderOfEachColumn) {
  static const struct {
    std::size_t rows;
    std::size_t columns;
    std::size_t cells;
    bool lookupsAhead;
  } cases[] = {
      {20, 3, 50, false},        // few rows: lists only, dense past 64 cells never
      {200, 4, 600, false},      // dense past 64 cells, with the table before
      {4096, 3, 2500, false},    // lookup arrays past 128 cells, dense past 512
      {10000, 12, 6000, false},  // many columns in the shared table at once
      {100000, 2, 4000, false},  // lookup arrays long before dense
      // Lookup arrays ahead: from 9 cells on while few arrays are made, later
      // from the table with many cells in it.
      {20, 3, 50, true},
      {2000, 6, 4000, true},
      {10000, 12, 6000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows" << (c.lookupsAhead ? ", ahead" : ""));
    checkAgainstModel(c.rows, c.columns, c.cells, c.lookupsAhead,
                      static_cast<std::uint32_t>(c.rows));
  }
}

TEST(CellStore, ReserveTurnsAColumnDenseAtOnceOnlyAtTheDenseSize) {
  static const struct {
    std::size_t rows;
    std::size_t reserved;
    bool dense;
  } cases[] = {
      {1000, 64, false},  // at most 64 cells: never dense
      {1000, 125, false},     {1000, 126, true},
      {100000, 12500, false},  // a lookup array's size, not yet the dense one
      {100000, 12501, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.reserved << " reserved");
    CellStore store(c.rows, 2);
    // Cells before the reservation keep their nodes; their order turns with it.
    store.add(9, 1, 0);
    store.add(3, 1, 1);
    store.reserve(1, c.reserved);
    EXPECT_EQ(store.isSparse(1), !c.dense);
    const Cells expected = c.dense ? Cells{{3, 1}, {9, 0}} : Cells{{9, 0}, {3, 1}};
    EXPECT_EQ(visited(store, 1), expected);
    EXPECT_EQ(store.find(9, 1), 0);
    EXPECT_EQ(store.find(3, 1), 1);
    EXPECT_EQ(store.find(4, 1), kNoNode);
    EXPECT_EQ(store.find(9, 0), kNoNode);
  }
}

// A column whose order is freed lists its cells by row from its lookup array on, and
// keeps them in the order they came until then; every cell stays where it was.
TEST(CellStore, AColumnWhoseOrderIsFreedTurnsDenseWithItsLookupArray) {
  static const struct {
    bool lookupsAhead;
    std::size_t freedAt;  // freeOrder after this many cells
    std::size_t denseFrom;
  } cases[] = {
      {false, 0, 65},     // freed at once: dense with the lookup array past 64 cells
      {true, 0, 32},      // ahead: an array once 32 nodes per cell allow one
      {false, 80, 80},    // the array before, dense with the call
      {false, 200, 126},  // never freed: the plain dense size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "freed at " << c.freedAt << (c.lookupsAhead ? ", ahead" : ""));
    CellStore store(1000, 1, c.lookupsAhead);
    Cells added;
    for (Node node = 0; node < 150; ++node) {
      if (added.size() == c.freedAt) store.freeOrder(0);
      const std::uint32_t row = static_cast<std::uint32_t>(999 - 3 * node);
      store.add(row, 0, node);
      added.emplace_back(row, node);
      if (added.size() == c.freedAt) store.freeOrder(0);
      const bool dense = added.size() >= c.denseFrom;
      ASSERT_EQ(store.isSparse(0), !dense) << added.size() << " cells";
      Cells expected = added;
      if (dense) std::sort(expected.begin(), expected.end());
      ASSERT_EQ(visited(store, 0), expected) << added.size() << " cells";
      ASSERT_EQ(store.find(row, 0), node);
      ASSERT_EQ(store.find(row - 1, 0), kNoNode);
    }
  }
}

// Many columns, each with a lookup array of its own, filled row by row in turn, every column
// at each row: the arrays, which lie side by side in a few blocks, never share a cell.
TEST(CellStore, LookupArraysOfManyColumnsAreApart) {
  static const struct {
    std::size_t rows;
    std::size_t columns;
  } cases[] = {
      {70, 2000},   // short arrays, many to a block
      {1000, 300},  // a few blocks of growing size
      {40000, 40},  // each array larger than the least block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.columns << " columns");
    CellStore store(c.rows, c.columns);
    for (std::uint32_t k = 0; k < c.columns; ++k) store.reserve(k, c.rows);
    Node node = 0;
    for (std::uint32_t row = 0; row < c.rows; ++row) {
      for (std::uint32_t k = 0; k < c.columns; ++k) store.add(row, k, node++);
    }
    node = 0;
    for (std::uint32_t row = 0; row < c.rows; ++row) {
      for (std::uint32_t k = 0; k < c.columns; ++k) {
        ASSERT_EQ(store.find(row, k), node++) << "row " << row << " column " << k;
      }
    }
    for (std::uint32_t k = 0; k < c.columns; ++k) {
      ASSERT_FALSE(store.isSparse(k));
      ASSERT_EQ(store.count(k), c.rows);
    }
  }
}

}  // namespace
