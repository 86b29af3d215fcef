// Sparse tableau storage, its construction from a decomposition and the
// reading of the answer off a chased tableau.

#include "tableau.h"

#include <algorithm>
#include <utility>

#include "chase.h"
#include "name_index.h"

namespace {

// The stored cell of `row` in `column`, or the end.
StoredColumn::const_iterator findStored(const StoredColumn& column, std::size_t row) {
  // lower_bound gives the first stored row not below the wanted one, which may be a later row, so
  // the row is compared again before it counts as found.
  const auto it = std::lower_bound(
      column.begin(), column.end(), row,
      [](const StoredCell& stored, std::size_t wanted) { return stored.row < wanted; });
  return it != column.end() && it->row == row ? it : column.end();
}

}  // namespace

Tableau::Tableau(std::size_t rows, std::size_t columns) : columns_(columns), zeroCounts_(rows) {}

// Going row by row appends to each column in ascending row order, which the binary searches rely
// on. With 3 columns, "0 0 1 / 2 0 0" stores row 0 in column 0, rows 0 and 1 in column 1 and row 1
// in column 2, and both zero counts become 2.
Tableau::Tableau(std::size_t columns, const std::vector<std::vector<Symbol>>& rows)
    : columns_(columns), zeroCounts_(rows.size()) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t k = 0; k < columns; ++k) {
      const Symbol symbol = rows[i][k];
      if (symbol == rowSymbol(i)) continue;
      columns_[k].push_back({static_cast<std::uint32_t>(i), symbol});
      if (symbol == kDistinguishedSymbol) ++zeroCounts_[i];
    }
  }
}

Tableau::Tableau(std::size_t rows, std::vector<StoredColumn> columns)
    : columns_(std::move(columns)), zeroCounts_(rows) {
  // The member is walked because the parameter has been moved from. Stored cells are enough for
  // the counts: an unstored cell holds row + 1, which is not 0. Every stored row must be below
  // `rows`, as it indexes the counts.
  for (const StoredColumn& column : columns_) {
    for (const StoredCell& stored : column) {
      if (stored.symbol == kDistinguishedSymbol) ++zeroCounts_[stored.row];
    }
  }
}

Symbol Tableau::cell(std::size_t row, std::size_t column) const {
  const StoredColumn& cells = columns_[column];
  const auto it = findStored(cells, row);
  return it == cells.end() ? rowSymbol(row) : it->symbol;
}

void Tableau::setCell(std::size_t row, std::size_t column, Symbol symbol) {
  StoredColumn& cells = columns_[column];
  const auto it = std::lower_bound(
      cells.begin(), cells.end(), row,
      [](const StoredCell& stored, std::size_t wanted) { return stored.row < wanted; });
  // Read before the write below, since the zero count needs the symbol being replaced.
  const Symbol old = it != cells.end() && it->row == row ? it->symbol : rowSymbol(row);
  // A cell already stored stays stored even when it is set back to its row symbol, so equal
  // tableaux can differ in their stored cells.
  if (it != cells.end() && it->row == row) {
    it->symbol = symbol;
  } else if (symbol != rowSymbol(row)) {
    // Inserting at the lower bound keeps the column sorted, but it shifts later cells and can
    // invalidate iterators into the column.
    cells.insert(it, {static_cast<std::uint32_t>(row), symbol});
  }
  // Replacing 0 with 0 subtracts one and adds it back, leaving the count unchanged.
  if (old == kDistinguishedSymbol) --zeroCounts_[row];
  if (symbol == kDistinguishedSymbol) ++zeroCounts_[row];
}

std::size_t Tableau::storedCellCount() const {
  std::size_t count = 0;
  for (const StoredColumn& column : columns_) count += column.size();
  return count;
}

bool Tableau::operator==(const Tableau& other) const {
  if (rowCount() != other.rowCount() || columnCount() != other.columnCount()) return false;
  // Walk both columns' stored cells together; a cell missing on one side holds its row symbol.
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    const StoredColumn& a = columns_[k];
    const StoredColumn& b = other.columns_[k];
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
      // A used-up side offers SIZE_MAX, so the other side's row is taken. If only b stores row 1,
      // with symbol 2, left becomes rowSymbol(1) = 2 and the cells match.
      const std::size_t row =
          std::min(i < a.size() ? a[i].row : SIZE_MAX, j < b.size() ? b[j].row : SIZE_MAX);
      const Symbol left = i < a.size() && a[i].row == row ? a[i++].symbol : rowSymbol(row);
      const Symbol right = j < b.size() && b[j].row == row ? b[j++].symbol : rowSymbol(row);
      if (left != right) return false;
    }
  }
  return true;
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
  // A missing name gives the list's length, not -1, so callers must compare with the size before
  // indexing.
  return static_cast<std::ptrdiff_t>(attributes.size());
}

Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes) {
  const NameIndex index(attributes);
  std::vector<StoredColumn> columns(attributes.size());
  for (std::size_t i = 0; i < decomposition.size(); ++i) {
    for (const AttributeName& name : decomposition[i]) {
      // A name without a column is passed over; a name listed twice has two.
      for (std::size_t k = index.first(name); k < attributes.size(); k = index.next(k)) {
        StoredColumn& column = columns[k];
        // Rows come in order, so a repeated name finds its own row at the back.
        if (column.empty() || column.back().row != i) {
          column.push_back({static_cast<std::uint32_t>(i), kDistinguishedSymbol});
        }
      }
    }
  }
  // The row count comes from the decomposition, so a component that matched no column still gets
  // its row.
  return Tableau(decomposition.size(), std::move(columns));
}

bool hasDistinguishedRow(const Tableau& tableau) {
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    // Comparing counts avoids reading any cells; setCell keeps them current during changes.
    if (tableau.zeroCount(i) == tableau.columnCount()) return true;
  }
  return false;
}

bool isLosslessJoin(const AttributeList& attributes, const DependencyList& dependencies,
                    const Decomposition& decomposition) {
  Tableau tableau = buildInitialTableau(decomposition, attributes);
  // The chase rewrites the tableau in place, so the row check has to follow it.
  chaseToFixpoint(tableau, dependencies, attributes);
  return hasDistinguishedRow(tableau);
}
