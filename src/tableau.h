// The tableau of the lossless-join test: one row per component, one column
// per attribute, each cell an integer symbol. 0 is the distinguished symbol;
// row i starts with 0 in the columns of its component and its row symbol
// i + 1 elsewhere. The shape is fixed at construction; only cell values
// change. A tableau with no rows, or with no columns, is valid.

#ifndef LOSSLESS_JOIN_TABLEAU_H_
#define LOSSLESS_JOIN_TABLEAU_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "schema_types.h"

using Symbol = std::int32_t;
constexpr Symbol kDistinguishedSymbol = 0;

class Tableau {
 public:
  /// A tableau of `rows` rows and `columns` columns, each row holding its row symbol.
  Tableau(std::size_t rows, std::size_t columns);
  /// A tableau with exactly these cells; every row must have `columns` cells.
  Tableau(std::size_t columns, const std::vector<std::vector<Symbol>>& rows);

  std::size_t rowCount() const { return rowCount_; }
  std::size_t columnCount() const { return columnCount_; }

  /// The symbol in row `row`, column `column`.
  Symbol cell(std::size_t row, std::size_t column) const;
  /// Puts `symbol` into row `row`, column `column`.
  void setCell(std::size_t row, std::size_t column, Symbol symbol);

  /// The row symbol of row `row`: row + 1.
  static Symbol rowSymbol(std::size_t row) { return static_cast<Symbol>(row + 1); }

  /// Same shape and the same symbol in every cell.
  bool operator==(const Tableau& other) const = default;

  /// Cells joined by " ", rows by " / ": "0 0 1 / 2 0 0".
  std::string dump() const;

 private:
  std::size_t rowCount_ = 0;
  std::size_t columnCount_ = 0;
  std::vector<Symbol> cells_;  // row-major, rowCount_ * columnCount_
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
