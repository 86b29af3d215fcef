// A tableau under chase steps, for the explanation's own uses of the steps:
// the passes order, which takes them, and the stop at the first all-a row,
// which watches them. Per column, the cells that hold one symbol form a
// class (a union-find with sizes, each root labelled with the class's
// symbol, the members in one cycle); a merge of two classes gives the merged
// one the smaller symbol, which is what a step does to the column.
//
// What holds: two cells of a column that a step ever named, or that the
// starting tableau stores, are in one class exactly when they hold one
// symbol. A column gets its nodes when a step first names it: every stored
// cell, grouped by symbol, and the unstored cell whose row symbol one of them
// holds; any other cell is unstored, untouched and the only one holding its
// row symbol, so it becomes a class of its own when first named. Each row
// keeps the count of its cells other than 0, so the rows that a merge makes
// all 0 are known at once. Costs follow the stored cells and the steps.

#ifndef LOSSLESS_JOIN_EXPLAIN_TABLEAU_CLASSES_H_
#define LOSSLESS_JOIN_EXPLAIN_TABLEAU_CLASSES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/linear_table.h"
#include "core/tableau.h"

class TableauClasses {
 public:
  /// The classes of `start`, which must outlive this.
  explicit TableauClasses(const Tableau& start);

  /// What one merge did: every cell of the column that held `replaced` now holds `by`.
  struct Merge {
    Symbol replaced;
    Symbol by;
    std::uint32_t cells;
  };
  /// Makes the cells of `column` in rows `a` and `b` equal, the larger symbol replaced by the
  /// smaller throughout the column; nothing when they are equal already.
  std::optional<Merge> merge(std::uint32_t column, std::uint32_t a, std::uint32_t b);

  /// The rows that the last merge made all 0, ascending.
  const std::vector<std::uint32_t>& rowsMadeAllZero() const { return madeAllZero_; }

  /// Every row's symbol in `column` now, into `out` (resized to the row count).
  void columnSymbols(std::uint32_t column, std::vector<Symbol>& out);

  /// The tableau now.
  Tableau tableau();

 private:
  using Node = std::uint32_t;
  static constexpr Node kNoNode = UINT32_MAX;

  // Where a cell's node is: key column << 32 | row.
  struct CellEntry {
    std::uint64_t key = 0;
    Node node = kNoNode;
    std::uint64_t hash() const { return mixBits(key); }
    bool isEmpty() const { return node == kNoNode; }
  };

  void enterColumn(std::uint32_t column);
  Node newNode(std::uint32_t column, std::uint32_t row, Symbol symbol);
  Node nodeOf(std::uint32_t column, std::uint32_t row);
  Node root(Node node);
  void join(Node survivor, Node absorbed);
  void countMembers(Node root, int change);

  const Tableau& start_;
  std::vector<std::uint32_t> nonZero_;  // by row: the cells other than 0
  std::vector<std::uint32_t> madeAllZero_;
  LinearTable<CellEntry> cells_;
  std::vector<bool> entered_;                   // by column: its nodes exist
  std::vector<std::vector<Node>> columnNodes_;  // by column
  std::vector<std::uint32_t> row_;              // by node
  std::vector<Node> parent_;
  std::vector<Node> next_;           // the cycle of a class's members
  std::vector<std::uint32_t> size_;  // at a root
  std::vector<Symbol> label_;        // at a root: the symbol of its cells
};

#endif  // LOSSLESS_JOIN_EXPLAIN_TABLEAU_CLASSES_H_
