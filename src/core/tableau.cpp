// Sparse tableau storage, its construction from a decomposition and the
// search for an all-0 row.

#include "core/tableau.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <utility>

namespace {

// The first stored cell of `cells` whose row is not below `row`.
std::span<const StoredCell>::iterator lowerBound(std::span<const StoredCell> cells,
                                                 std::size_t row) {
  return std::lower_bound(
      cells.begin(), cells.end(), row,
      [](const StoredCell& stored, std::size_t wanted) { return stored.row < wanted; });
}

}  // namespace

// Counting the stored cells is enough: a cell that is not stored stands for its row symbol, which
// starts at 1 and so is no zero.
Tableau::Tableau(std::size_t rows, std::vector<StoredCell> cells, std::vector<std::size_t> starts)
    : cells_(std::move(cells)), starts_(std::move(starts)), zeroCounts_(rows) {
  for (const StoredCell& stored : cells_) {
    if (stored.symbol == kDistinguishedSymbol) ++zeroCounts_[stored.row];
  }
}

// With every start 0, each column's range is empty and cell() falls back to the row symbol
// everywhere.
Tableau Tableau::withRowSymbols(std::size_t rows, std::size_t columns) {
  return Tableau(rows, {}, std::vector<std::size_t>(columns + 1, 0));
}

Tableau Tableau::fromRows(std::size_t columns, const std::vector<std::vector<Symbol>>& rows) {
  std::vector<StoredCell> cells;
  std::vector<std::size_t> starts(columns + 1, 0);
  // Columns outside and rows inside give the order that storedCells() promises. Rows {0, 1} and
  // {2, 0} store row 0 in column 0 and row 1 in column 1, since the 1 and the 2 are row symbols;
  // starts becomes 0, 1, 2.
  for (std::size_t k = 0; k < columns; ++k) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i][k] != rowSymbol(i)) cells.push_back({static_cast<std::uint32_t>(i), rows[i][k]});
    }
    starts[k + 1] = cells.size();
  }
  return Tableau(rows.size(), std::move(cells), std::move(starts));
}

Tableau Tableau::fromColumns(std::size_t rows, std::vector<StoredCell> cells,
                             std::vector<std::size_t> starts) {
  return Tableau(rows, std::move(cells), std::move(starts));
}

// A binary search in the column's stored cells, so it relies on their ascending row order.
Symbol Tableau::cell(std::size_t row, std::size_t column) const {
  const std::span<const StoredCell> cells = storedCells(column);
  const auto it = lowerBound(cells, row);
  return it != cells.end() && it->row == row ? it->symbol : rowSymbol(row);
}

bool Tableau::operator==(const Tableau& other) const {
  if (rowCount() != other.rowCount() || columnCount() != other.columnCount()) return false;
  bool equal = true;
  // The walk supplies the row symbol for a side that stores nothing, so a stored row symbol equals
  // an absent cell. The first difference ends the walk; with no stored cells on either side, equal
  // stays true.
  forEachStoredCellOfEither(*this, other, [&](std::uint32_t, std::uint32_t, Symbol a, Symbol b) {
    equal = a == b;
    return equal;
  });
  return equal;
}

std::string Tableau::dump() const {
  std::string text;
  for (std::size_t i = 0; i < rowCount(); ++i) {
    if (i > 0) text += " / ";
    for (std::size_t k = 0; k < columnCount(); ++k) {
      if (k > 0) text += ' ';
      text += std::to_string(cell(i, k));
    }
  }
  return text;
}

std::ptrdiff_t findAttributeIndex(const AttributeList& attributes, const AttributeName& name) {
  for (std::size_t k = 0; k < attributes.size(); ++k) {
    if (attributes[k] == name) return static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(attributes.size());
}

Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes) {
  return buildInitialTableau(decomposition, attributes, NameIndex(attributes));
}

Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes,
                            const NameIndex& index) {
  const std::size_t m = attributes.size();
  // The zeros in row order, as (column, row). A name without a column is passed
  // over; a name listed twice has two; a name that a component repeats gives one 0.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> zeros;
  std::vector<std::size_t> starts(m + 1, 0);
  // Per column, the last row that was given a 0 there; SIZE_MAX matches no row index.
  std::vector<std::size_t> lastRow(m, SIZE_MAX);
  std::vector<std::string_view> names;
  for (const Component& component : decomposition)
    names.insert(names.end(), component.begin(), component.end());
  // One lookup for all names, in the order in which the loops below meet them; at must therefore
  // advance once per name, even for a name that has no column.
  const std::vector<std::size_t> firstColumns = index.firstOfEach(names);
  std::size_t at = 0;
  for (std::size_t i = 0; i < decomposition.size(); ++i) {
    for (std::size_t j = 0; j < decomposition[i].size(); ++j) {
      // Follows every column that bears the name; a first column of m or more skips the loop.
      for (std::size_t k = firstColumns[at++]; k < m; k = index.next(k)) {
        if (lastRow[k] == i) continue;
        lastRow[k] = i;
        zeros.emplace_back(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(i));
        ++starts[k + 1];
      }
    }
  }
  // Grouped by column, keeping row order within each.
  for (std::size_t k = 0; k < m; ++k) starts[k + 1] += starts[k];
  std::vector<StoredCell> cells(zeros.size());
  // The next free place in each column, kept apart because starts must stay intact for the
  // tableau.
  std::vector<std::size_t> fill(starts.begin(), starts.end() - 1);
  // With attributes A B C and components {A, B} and {B, C}, starts is 0, 1, 3, 4 and the cells
  // hold rows 0, 0, 1, 1: column B has both rows, in ascending order.
  for (const auto& [k, i] : zeros) cells[fill[k]++] = {i, kDistinguishedSymbol};
  return Tableau::fromColumns(decomposition.size(), std::move(cells), std::move(starts));
}

Tableau buildInitialTableau(const NumberedSchema& schema,
                            const std::vector<std::uint32_t>& columnOf) {
  // tableauOfZeros runs this callback twice per row, first to count and then to place, so it must
  // emit the same columns both times.
  return tableauOfZeros(schema.componentCount(), columnOf.size(), [&](std::uint32_t i, auto emit) {
    for (const std::uint32_t name : schema.component(i)) emit(columnOf[name]);
  });
}

std::size_t firstDistinguishedRow(const Tableau& tableau) {
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    // Comparing counts avoids reading any cell. With no columns, 0 equals 0 and row 0 is returned;
    // with no rows, the result is the row count 0, which means none.
    if (tableau.zeroCount(i) == tableau.columnCount()) return i;
  }
  return tableau.rowCount();
}

bool hasDistinguishedRow(const Tableau& tableau) {
  return firstDistinguishedRow(tableau) < tableau.rowCount();
}
