// The tableau of the lossless-join test: one row per component, one column
// per attribute, each cell an integer symbol. 0 is the distinguished symbol;
// row i starts with 0 in the columns of its component and its row symbol
// i + 1 elsewhere. The shape is fixed at construction; only cell values
// change. A tableau with no rows, or with no columns, is valid.
//
// Storage is sparse: a cell that holds its own row symbol and was never set
// is not stored, so a starting tableau costs the size of its decomposition,
// not rows x columns. Each row keeps a count of its zeros.

#ifndef LOSSLESS_JOIN_TABLEAU_H_
#define LOSSLESS_JOIN_TABLEAU_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "schema_types.h"

using Symbol = std::int32_t;
constexpr Symbol kDistinguishedSymbol = 0;

/// One stored cell of a column.
struct StoredCell {
  std::uint32_t row;
  Symbol symbol;
};
/// The stored cells of one column, in ascending row order, at most one per row.
using StoredColumn = std::vector<StoredCell>;

class Tableau {
 public:
  /// A tableau of `rows` rows and `columns` columns, each row holding its row symbol.
  Tableau(std::size_t rows, std::size_t columns);
  /// A tableau with exactly these cells; every row must have `columns` cells.
  Tableau(std::size_t columns, const std::vector<std::vector<Symbol>>& rows);
  /// A tableau of `rows` rows whose column k holds `columns[k]` and row symbols elsewhere.
  Tableau(std::size_t rows, std::vector<StoredColumn> columns);

  std::size_t rowCount() const { return zeroCounts_.size(); }
  std::size_t columnCount() const { return columns_.size(); }

  /// The symbol in row `row`, column `column`.
  Symbol cell(std::size_t row, std::size_t column) const;
  /// Puts `symbol` into row `row`, column `column`.
  void setCell(std::size_t row, std::size_t column, Symbol symbol);

  /// The stored cells of `column`; every other cell holds its row symbol.
  const StoredColumn& storedCells(std::size_t column) const { return columns_[column]; }
  /// The number of stored cells in all columns.
  std::size_t storedCellCount() const;
  /// The number of cells of `row` that hold 0.
  std::size_t zeroCount(std::size_t row) const { return zeroCounts_[row]; }

  /// The row symbol of row `row`: row + 1.
  static Symbol rowSymbol(std::size_t row) { return static_cast<Symbol>(row + 1); }

  /// Same shape and the same symbol in every cell, however they are stored.
  bool operator==(const Tableau& other) const;

  /// Cells joined by " ", rows by " / ": "0 0 1 / 2 0 0".
  std::string dump() const;

 private:
  std::vector<StoredColumn> columns_;
  std::vector<std::uint32_t> zeroCounts_;  // one per row
};

/// Position of the first name in `attributes` equal to `name`, or the list's length.
std::ptrdiff_t findAttributeIndex(const AttributeList& attributes, const AttributeName& name);

/// The starting tableau: 0 where a component names the attribute, its row symbol elsewhere.
Tableau buildInitialTableau(const Decomposition& decomposition, const AttributeList& attributes);

/// True when some row holds only the distinguished symbol (a row without cells counts).
bool hasDistinguishedRow(const Tableau& tableau);

/// Chases the starting tableau with `dependencies` and reports whether a row became all 0.
bool isLosslessJoin(const AttributeList& attributes, const DependencyList& dependencies,
                    const Decomposition& decomposition);

#endif  // LOSSLESS_JOIN_TABLEAU_H_
