// How an explanation lays out a tableau for a person: the order of its
// columns and the names of its symbols. The chase works on tableau columns,
// the attributes in byte order; what is shown is the attributes in the order
// in which the file first names them (components first, then dependencies,
// each name as written) or in byte order. Positions count in the order
// shown, from 0.
//
// Symbols: in the rows notation 0 is `a` and the row symbol s is `b<s>`; in
// the textbook notation a cell of shown column j (from 1) holds `a<j>` or
// `b<s><j>`, with a comma between s and j once the tableau has more than 9
// rows or columns, so that `b1,12` and `b11,2` stay apart. The names depend
// on the column, so symbols compare only within a column in either notation.

#ifndef LOSSLESS_JOIN_EXPLAIN_LAYOUT_H_
#define LOSSLESS_JOIN_EXPLAIN_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/name_index.h"
#include "core/tableau.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"

/// A symbol split for the forms that set it: a letter and, in the textbook notation or for a
/// row symbol, the numbers of its subscript (one or two; none for the rows notation's `a`).
struct SymbolParts {
  char letter = 'a';
  std::size_t count = 0;  // numbers in `numbers`
  std::int64_t numbers[2] = {0, 0};
  bool comma = false;  // the two numbers need a comma between them
};

class TableauLayout {
 public:
  /// The layout of the schema's starting tableau `start`.
  TableauLayout(const ExplainedSchema& schema, const Tableau& start, ColumnOrder order,
                Notation notation);

  std::size_t columnCount() const { return columns_.size(); }
  ColumnOrder order() const { return order_; }
  Notation notation() const { return notation_; }
  /// True when textbook symbols need the comma (more than 9 rows or columns).
  bool commaInSymbols() const { return comma_; }

  /// The tableau column shown at `position`.
  std::uint32_t columnAt(std::size_t position) const { return columns_[position]; }
  /// The position at which tableau column `column` is shown.
  std::uint32_t positionOf(std::uint32_t column) const {
    return order_ == ColumnOrder::kFile ? filePlaces_[column] : column;
  }
  /// The place of tableau column `column` among the attributes in file order, from 0.
  std::uint32_t filePlaceOf(std::uint32_t column) const { return filePlaces_[column]; }

  /// The parts of `symbol` in tableau column `column`.
  SymbolParts parts(Symbol symbol, std::uint32_t column) const;
  /// Appends the text of `symbol` in tableau column `column`: "a", "b2", "a3", "b23", "b2,13".
  void appendSymbol(std::string& out, Symbol symbol, std::uint32_t column) const;
  std::string symbolText(Symbol symbol, std::uint32_t column) const;

 private:
  ColumnOrder order_;
  Notation notation_;
  bool comma_;
  std::vector<std::uint32_t> columns_;     // by position
  std::vector<std::uint32_t> filePlaces_;  // by tableau column: the positions in file order
};

/// Appends the text of `parts`: the letter and the numbers, with the comma when it needs one.
void appendSymbolParts(std::string& out, const SymbolParts& parts);

#endif  // LOSSLESS_JOIN_EXPLAIN_LAYOUT_H_
