// The tableau of the lossless-join test: one row per component, one column
// per attribute, each cell an integer symbol. 0 is the distinguished symbol;
// row i starts with 0 in the columns of its component and its row symbol
// i + 1 elsewhere. A tableau is a value: built whole by one of the three
// factories, and replaced whole by the chase. A tableau with no rows, or with
// no columns, is valid.
//
// Storage is sparse: a cell that holds its own row symbol need not be
// stored (fromRows stores none), so a starting tableau costs the size of its
// decomposition, not rows x columns. The stored cells of all columns lie in one array,
// column after column, each column's in ascending row order. Each row keeps
// a count of its zeros.

#ifndef LOSSLESS_JOIN_CORE_TABLEAU_H_
#define LOSSLESS_JOIN_CORE_TABLEAU_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "core/name_index.h"
#include "core/schema_types.h"

using Symbol = std::int32_t;
constexpr Symbol kDistinguishedSymbol = 0;

/// One stored cell of a column.
struct StoredCell {
  std::uint32_t row;
  Symbol symbol;
};

class Tableau {
 public:
  /// `rows` rows and `columns` columns, each row holding its row symbol. Not used by the
  /// tool, which starts from buildInitialTableau: the plain shape, for tests.
  static Tableau withRowSymbols(std::size_t rows, std::size_t columns);
  /// Exactly these cells, row by row; every row must have `columns` cells. Not used by the
  /// tool: for tests and for callers that hold a full matrix.
  static Tableau fromRows(std::size_t columns, const std::vector<std::vector<Symbol>>& rows);
  /// `rows` rows whose column k stores `cells[starts[k] .. starts[k + 1])`, in ascending row
  /// order, and holds row symbols elsewhere; `starts` has one entry per column and one more.
  static Tableau fromColumns(std::size_t rows, std::vector<StoredCell> cells,
                             std::vector<std::size_t> starts);

  std::size_t rowCount() const { return zeroCounts_.size(); }
  std::size_t columnCount() const { return starts_.size() - 1; }

  /// The symbol in row `row`, column `column`.
  Symbol cell(std::size_t row, std::size_t column) const;

  /// The stored cells of `column`, in ascending row order; every other cell holds its row symbol.
  std::span<const StoredCell> storedCells(std::size_t column) const {
    return std::span<const StoredCell>(cells_).subspan(starts_[column],
                                                       starts_[column + 1] - starts_[column]);
  }
  /// The number of stored cells in all columns.
  std::size_t storedCellCount() const { return cells_.size(); }
  /// The number of cells of `row` that hold 0.
  std::size_t zeroCount(std::size_t row) const { return zeroCounts_[row]; }

  /// The row symbol of row `row`: row + 1.
  static Symbol rowSymbol(std::size_t row) { return static_cast<Symbol>(row + 1); }

  /// Same shape and the same symbol in every cell, however they are stored.
  bool operator==(const Tableau& other) const;

  /// Cells joined by " ", rows by " / ": "0 0 1 / 2 0 0".
  std::string dump() const;

 private:
  Tableau(std::size_t rows, std::vector<StoredCell> cells, std::vector<std::size_t> starts);

  std::vector<StoredCell> cells_;
  std::vector<std::size_t> starts_;        // one per column and one more
  std::vector<std::uint32_t> zeroCounts_;  // one per row
};

/// Calls `visit(row, column, symbolOfA, symbolOfB)` for every cell that `a` or `b` stores,
/// column by column and in ascending row order within each; every other cell holds its row
/// symbol in both. `a` and `b` have the same shape. `visit` returns false to stop the walk.
template <typename Visit>
void forEachStoredCellOfEither(const Tableau& a, const Tableau& b, Visit visit) {
  for (std::uint32_t k = 0; k < a.columnCount(); ++k) {
    const std::span<const StoredCell> left = a.storedCells(k);
    const std::span<const StoredCell> right = b.storedCells(k);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < left.size() || j < right.size()) {
      const std::uint32_t row = std::min(i < left.size() ? left[i].row : UINT32_MAX,
                                         j < right.size() ? right[j].row : UINT32_MAX);
      const Symbol inA =
          i < left.size() && left[i].row == row ? left[i++].symbol : Tableau::rowSymbol(row);
      const Symbol inB =
          j < right.size() && right[j].row == row ? right[j++].symbol : Tableau::rowSymbol(row);
      if (!visit(row, k, inA, inB)) return;
    }
  }
}

/// Position of the first name in `attributes` equal to `name`, or the list's length. Not
/// used by the tool, which looks names up through a NameIndex: the plain definition, for tests.
std::ptrdiff_t findAttributeIndex(const AttributeList& attributes, const AttributeName& name);

/// The starting tableau: 0 where a component names the attribute, its row symbol elsewhere.
Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes);
/// The same, with the columns found through `index`, an index of `attributes`. The tool
/// uses this one; the one above, for tests and other callers, builds its own index.
Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes,
                            const NameIndex& index);

/// The same for a numbered schema, whose name number k has column `columnOf[k]`.
Tableau buildInitialTableau(const NumberedSchema& schema,
                            const std::vector<std::uint32_t>& columnOf);

/// The starting tableau of `rows` rows and `columns` columns: 0 in each column that
/// `forEachColumn(i, emit)` emits for row i, by calling `emit(k)` for each of its columns k,
/// and the row symbol elsewhere. A column emitted twice for a row gives one 0.
template <typename ForEachColumn>
Tableau tableauOfZeros(std::size_t rows, std::size_t columns, ForEachColumn forEachColumn) {
  // Rows are 32-bit in the stored cells.
  if (rows >= UINT32_MAX) throw std::bad_alloc();
  // The zeros row by row, counted by column, then placed by column keeping row order.
  std::vector<std::size_t> starts(columns + 1, 0);
  std::vector<std::uint32_t> lastRow(columns, UINT32_MAX);
  for (std::uint32_t i = 0; i < rows; ++i) {
    forEachColumn(i, [&](std::uint32_t k) {
      if (lastRow[k] == i) return;
      lastRow[k] = i;
      ++starts[k + 1];
    });
  }
  for (std::size_t k = 0; k < columns; ++k) starts[k + 1] += starts[k];
  std::vector<StoredCell> cells(starts[columns]);
  std::vector<std::size_t> fill(starts.begin(), starts.end() - 1);
  std::fill(lastRow.begin(), lastRow.end(), UINT32_MAX);
  for (std::uint32_t i = 0; i < rows; ++i) {
    forEachColumn(i, [&](std::uint32_t k) {
      if (lastRow[k] == i) return;
      lastRow[k] = i;
      cells[fill[k]++] = {i, kDistinguishedSymbol};
    });
  }
  return Tableau::fromColumns(rows, std::move(cells), std::move(starts));
}

/// The first row that holds only the distinguished symbol (a row without cells counts), or
/// the row count when there is none.
std::size_t firstDistinguishedRow(const Tableau& tableau);
/// True when some row holds only the distinguished symbol.
bool hasDistinguishedRow(const Tableau& tableau);

#endif  // LOSSLESS_JOIN_CORE_TABLEAU_H_
