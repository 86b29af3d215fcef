// The classes: union by size with path halving; a merge walks the members of
// the replaced class only when 0 comes or goes, which happens to each cell
// at most once while symbols are not below 0 (as in every schema's tableau).

#include "explain/tableau_classes.h"

#include <algorithm>
#include <utility>

// Keeps a tableau current under merges without rewriting its cells: a cell that a step touches
// gets a node, and the vectors indexed by node hold the union-find. A merge finds both nodes,
// making the column's nodes first if need be, updates the nonzero counts of the rows affected, and
// only then links the two classes. Reading a column or the whole tableau takes an unentered column
// straight from the start and an entered one from its root labels.
TableauClasses::TableauClasses(const Tableau& start)
    : start_(start),
      nonZero_(start.rowCount()),
      entered_(start.columnCount(), false),
      columnNodes_(start.columnCount()) {
  for (std::size_t i = 0; i < start.rowCount(); ++i) {
    nonZero_[i] = static_cast<std::uint32_t>(start.columnCount() - start.zeroCount(i));
  }
}

TableauClasses::Node TableauClasses::newNode(std::uint32_t column, std::uint32_t row,
                                             Symbol symbol) {
  const Node node = static_cast<Node>(row_.size());
  row_.push_back(row);
  parent_.push_back(node);
  next_.push_back(node);
  size_.push_back(1);
  label_.push_back(symbol);
  cells_.insert(CellEntry{std::uint64_t{column} << 32 | row, node});
  columnNodes_[column].push_back(node);
  return node;
}

// Nodes for the stored cells of `column`, one class per symbol, with the
// unstored cell that holds the row symbol of such a class.
void TableauClasses::enterColumn(std::uint32_t column) {
  entered_[column] = true;
  const std::span<const StoredCell> stored = start_.storedCells(column);
  std::vector<StoredCell> bySymbol(stored.begin(), stored.end());
  std::stable_sort(bySymbol.begin(), bySymbol.end(),
                   [](const StoredCell& x, const StoredCell& y) { return x.symbol < y.symbol; });
  for (std::size_t i = 0; i < bySymbol.size();) {
    const Symbol symbol = bySymbol[i].symbol;
    const Node first = newNode(column, bySymbol[i].row, symbol);
    // The first node stays the root throughout, since join swaps only on a strictly smaller size,
    // so it can be passed again without a root lookup.
    for (++i; i < bySymbol.size() && bySymbol[i].symbol == symbol; ++i) {
      join(first, newNode(column, bySymbol[i].row, symbol));
    }
    // Row symbols run from 1 to the row count, so symbol 3 belongs to row 2; 0 or a symbol past
    // the last row has no such cell to add.
    if (symbol < 1 || static_cast<std::size_t>(symbol) > start_.rowCount()) continue;
    const std::uint32_t owner = static_cast<std::uint32_t>(symbol - 1);
    const bool ownerStored =
        std::binary_search(stored.begin(), stored.end(), StoredCell{owner, 0},
                           [](const StoredCell& x, const StoredCell& y) { return x.row < y.row; });
    if (!ownerStored) join(first, newNode(column, owner, symbol));
  }
}

TableauClasses::Node TableauClasses::nodeOf(std::uint32_t column, std::uint32_t row) {
  // Entering must come first: a stored cell looked up before that would be missed and get a node
  // with its row symbol instead of the stored one.
  if (!entered_[column]) enterColumn(column);
  const std::uint64_t key = std::uint64_t{column} << 32 | row;
  const CellEntry* found =
      cells_.find(mixBits(key), [key](const CellEntry& e) { return e.key == key; });
  if (found != nullptr) return found->node;
  return newNode(column, row, Tableau::rowSymbol(row));
}

TableauClasses::Node TableauClasses::root(Node node) {
  while (parent_[node] != node) {
    parent_[node] = parent_[parent_[node]];
    node = parent_[node];
  }
  return node;
}

// Joins two roots of one symbol, or of symbols that a merge has settled.
void TableauClasses::join(Node survivor, Node absorbed) {
  // The swap goes by size alone, so the root may carry the symbol that is to vanish; merge writes
  // the label afterwards.
  if (size_[survivor] < size_[absorbed]) std::swap(survivor, absorbed);
  parent_[absorbed] = survivor;
  size_[survivor] += size_[absorbed];
  // Exchanging one link of each cycle splices them into one: 0-1-0 and 2-2 become 0-2-1-0. Two
  // nodes of one cycle would split it instead, so the roots must differ.
  std::swap(next_[survivor], next_[absorbed]);
}

void TableauClasses::countMembers(Node root, int change) {
  Node member = root;
  do {
    const std::uint32_t row = row_[member];
    nonZero_[row] = static_cast<std::uint32_t>(static_cast<int>(nonZero_[row]) + change);
    if (nonZero_[row] == 0) madeAllZero_.push_back(row);
    member = next_[member];
  } while (member != root);
}

std::optional<TableauClasses::Merge> TableauClasses::merge(std::uint32_t column, std::uint32_t a,
                                                           std::uint32_t b) {
  // Cleared before the early return, so a merge that changes nothing leaves no rows from the one
  // before.
  madeAllZero_.clear();
  const Node rootA = root(nodeOf(column, a));
  const Node rootB = root(nodeOf(column, b));
  if (rootA == rootB) return std::nullopt;
  const bool aReplaced = label_[rootA] > label_[rootB];
  const Node replaced = aReplaced ? rootA : rootB;
  const Node kept = aReplaced ? rootB : rootA;
  const Merge merge{label_[replaced], label_[kept], size_[replaced]};
  // The counts change before the join, while the replaced root's cycle still holds just the cells
  // that change symbol.
  if (merge.by == kDistinguishedSymbol) countMembers(replaced, -1);
  if (merge.replaced == kDistinguishedSymbol) countMembers(replaced, +1);
  join(kept, replaced);
  label_[root(kept)] = merge.by;
  std::sort(madeAllZero_.begin(), madeAllZero_.end());
  return merge;
}

void TableauClasses::columnSymbols(std::uint32_t column, std::vector<Symbol>& out) {
  out.resize(start_.rowCount());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = Tableau::rowSymbol(i);
  if (!entered_[column]) {
    for (const StoredCell& cell : start_.storedCells(column)) out[cell.row] = cell.symbol;
    return;
  }
  for (const Node node : columnNodes_[column]) out[row_[node]] = label_[root(node)];
}

Tableau TableauClasses::tableau() {
  std::vector<StoredCell> cells;
  std::vector<std::size_t> starts = {0};
  for (std::uint32_t k = 0; k < start_.columnCount(); ++k) {
    const std::size_t first = cells.size();
    if (entered_[k]) {
      for (const Node node : columnNodes_[k]) cells.push_back({row_[node], label_[root(node)]});
    } else {
      const std::span<const StoredCell> stored = start_.storedCells(k);
      cells.insert(cells.end(), stored.begin(), stored.end());
    }
    // Nodes come in the order they were made, by symbol and then by step, not by row.
    std::sort(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end(),
              [](const StoredCell& x, const StoredCell& y) { return x.row < y.row; });
    starts.push_back(cells.size());
  }
  return Tableau::fromColumns(start_.rowCount(), std::move(cells), std::move(starts));
}
