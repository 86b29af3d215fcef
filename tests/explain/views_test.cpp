// The final view of a large chase kept at its fixpoint, read by shown column
// off the classes, is the view of the chased tableau itself, in either order
// of columns.

#include "explain/views.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "explain/explained_schema.h"
#include "explain/layout.h"
#include "test_util.h"

namespace {

struct CountsOnly : ChaseObserver {
  void step(const ChaseStep&) override {}
};

// The chain of the bench, with `columns` columns: rows X<i>,X<i+1> and the dependencies
// X<i>->X<i+1>, the last first; shown in part from 2000 cells on.
ExplainedSchema chainSchema(int columns) {
  std::istringstream in(chain(columns));
  return readExplainedSchema(in);
}

// A view in one line per shown row: its row, the symbol of its other cells, its changed
// cells, and its entries and changed positions.
std::string dump(const TableauView& view) {
  std::ostringstream out;
  out << view.rows << 'x' << view.columns << " changed rows " << view.changedRows << '\n';
  for (const RowView& row : view.shown) {
    out << row.row << " others " << row.others << " changed " << row.changedCells << ':';
    for (const auto& [position, symbol] : row.entries) out << ' ' << position << '=' << symbol;
    out << " |";
    for (const std::uint32_t position : row.changed) out << ' ' << position;
    out << '\n';
  }
  return out.str();
}

TEST(ChasedView, ReadOffTheChaseIsTheChasedTableausView) {
  const ExplainedSchema schema = chainSchema(60);
  const Tableau start = startTableauOf(schema);
  ASSERT_FALSE(shownInFull(start.rowCount(), start.columnCount()));
  const DependencySides sides = dependencySidesOf(schema);
  CountsOnly observer;  // the explanation's order of steps
  FinishedChase chased(start, sides, &observer);
  const Tableau tableau = chased.tableau();
  const std::size_t row = chased.firstDistinguishedRow();
  ASSERT_EQ(row, 0u);
  for (const ColumnOrder order : {ColumnOrder::kFile, ColumnOrder::kBytes}) {
    const TableauLayout layout(schema, start, order, Notation::kRows);
    const std::string expected = dump(chasedView(start, tableau, layout, row));
    EXPECT_EQ(dump(chasedView(start, chased, layout, row)), expected);
  }
}

}  // namespace
