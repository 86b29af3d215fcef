// The worklist chase. A cell takes part once it is materialized: a stored
// cell of the starting tableau, a cell whose row symbol another cell of its
// column also holds, or a cell that a merge reaches. Every other cell holds
// its row symbol, which no other cell of its column holds, so it cannot
// agree with another row and never changes.
//
// Invariants: for a dependency whose lhs is one column, the rows of every
// class of that column have been paired so that their rhs classes are one,
// once the worklist is drained. For a longer lhs, a table entry (dependency,
// row) is filed under the hash of the row's lhs class roots, and is removed
// before any of those roots stops being a root; each distinct key has at
// most one entry, and a row that finds an entry with its key goes onto the
// worklist with that entry's row.

#include "chase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "linear_table.h"
#include "name_index.h"

namespace {

using Node = std::int32_t;
constexpr Node kNoNode = -1;

// Where the materialized cell of (column, row) is: its node.
struct CellEntry {
  std::uint64_t key = UINT64_MAX;  // column << 32 | row
  Node node = kNoNode;

  std::uint64_t hash() const { return mixBits(key); }
  bool isEmpty() const { return key == UINT64_MAX; }
};

// The materialized cells of one column: their rows (nodes in the shared
// cell table) while few, a dense array by row once they are a sizeable
// share of the rows.
struct ColumnCells {
  std::vector<std::pair<std::uint32_t, Node>> sparse;  // (row, node), while sparse
  std::vector<Node> dense;                             // by row; empty while sparse
  std::size_t size = 0;
};

// A dependency by columns: lhs without repeats, rhs without repeats and
// without lhs columns (those never change).
struct ColumnDependency {
  std::vector<std::uint32_t> lhs;
  std::vector<std::uint32_t> rhs;
  std::uint32_t position = 0;  // in the dependency list
};

struct Agreement {
  std::uint32_t row;
  std::uint32_t other;
  std::uint32_t dependency;
};

// A row filed under the hash of its lhs classes in one dependency. The
// first two classes are kept too, so that short keys compare in place.
struct KeyEntry {
  std::uint64_t keyHash = 0;
  std::uint32_t dependency = UINT32_MAX;
  std::uint32_t row = 0;
  Node roots[2] = {kNoNode, kNoNode};

  std::uint64_t hash() const { return keyHash; }
  bool isEmpty() const { return dependency == UINT32_MAX; }
};

std::vector<std::uint32_t> uniqueSorted(std::vector<std::uint32_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

[[noreturn]] void exitWithError() {
  std::cout << "error" << std::endl;
  std::exit(-1);
}

class Chase {
 public:
  Chase(const Tableau& tableau, std::vector<ColumnDependency> dependencies,
        ChaseObserver* observer)
      : start_(tableau),
        observer_(observer),
        rowCount_(tableau.rowCount()),
        dependencies_(std::move(dependencies)),
        singleLhs_(tableau.columnCount()),
        multiLhs_(tableau.columnCount()),
        referenced_(tableau.columnCount(), false),
        columns_(tableau.columnCount()) {
    for (std::uint32_t d = 0; d < dependencies_.size(); ++d) {
      const std::vector<std::uint32_t>& lhs = dependencies_[d].lhs;
      for (const std::uint32_t c : lhs) {
        (lhs.size() == 1 ? singleLhs_ : multiLhs_)[c].push_back(d);
        referenced_[c] = true;
      }
      for (const std::uint32_t c : dependencies_[d].rhs) referenced_[c] = true;
    }
    for (std::uint32_t c = 0; c < referenced_.size(); ++c) {
      if (referenced_[c]) materializeStartingCells(c);
    }
  }

  void run() {
    for (std::uint32_t d = 0; d < dependencies_.size(); ++d) applyDependency(d);
  }

  // The chased tableau: referenced columns from their classes, others as they were.
  Tableau result() {
    std::vector<StoredCell> cells;
    std::vector<std::size_t> starts = {0};
    for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
      if (!referenced_[c]) {
        const std::span<const StoredCell> stored = start_.storedCells(c);
        cells.insert(cells.end(), stored.begin(), stored.end());
      } else {
        std::vector<std::pair<std::uint32_t, Node>> materialized = cellsOf(c);
        std::sort(materialized.begin(), materialized.end());
        for (const auto& [row, node] : materialized) cells.push_back({row, label_[find(node)]});
      }
      starts.push_back(cells.size());
    }
    return Tableau(rowCount_, std::move(cells), std::move(starts));
  }

 private:
  Node nodeAt(std::uint32_t row, std::uint32_t column) {
    const ColumnCells& cells = columns_[column];
    if (!cells.dense.empty()) return cells.dense[row];
    const std::uint64_t key = std::uint64_t{column} << 32 | row;
    const CellEntry* entry =
        cellTable_.find(mixBits(key), [key](const CellEntry& e) { return e.key == key; });
    return entry == nullptr ? kNoNode : entry->node;
  }

  // The column's materialized cells as (row, node), in no particular order.
  std::vector<std::pair<std::uint32_t, Node>> cellsOf(std::uint32_t column) const {
    const ColumnCells& cells = columns_[column];
    if (cells.dense.empty()) return cells.sparse;
    std::vector<std::pair<std::uint32_t, Node>> result;
    result.reserve(cells.size);
    for (std::uint32_t r = 0; r < cells.dense.size(); ++r) {
      if (cells.dense[r] != kNoNode) result.emplace_back(r, cells.dense[r]);
    }
    return result;
  }

  Node newNode(std::uint32_t row, std::uint32_t column, Symbol symbol) {
    // Nodes are numbered by 32-bit integers; more cells than that are more
    // memory than a run can have.
    if (parent_.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
    const Node node = static_cast<Node>(parent_.size());
    parent_.push_back(node);
    size_.push_back(1);
    label_.push_back(symbol);
    next_.push_back(node);
    row_.push_back(row);
    ColumnCells& cells = columns_[column];
    ++cells.size;
    if (!cells.dense.empty()) {
      cells.dense[row] = node;
      return node;
    }
    cellTable_.insert({std::uint64_t{column} << 32 | row, node});
    cells.sparse.emplace_back(row, node);
    if (cells.size > 64 && cells.size > rowCount_ / 8) {
      // Dense from now on: move the column's cells out of the shared table.
      cells.dense.assign(rowCount_, kNoNode);
      for (const auto& [r, n] : cells.sparse) {
        const std::uint64_t key = std::uint64_t{column} << 32 | r;
        cellTable_.erase(
            cellTable_.find(mixBits(key), [key](const CellEntry& e) { return e.key == key; }));
        cells.dense[r] = n;
      }
      cells.sparse = {};
    }
    return node;
  }

  Node find(Node node) {
    while (parent_[node] != node) {
      parent_[node] = parent_[parent_[node]];
      node = parent_[node];
    }
    return node;
  }

  // Joins two classes of one column, no re-keying; returns the surviving root.
  Node join(Node a, Node b) {
    if (size_[a] < size_[b]) std::swap(a, b);
    parent_[b] = a;
    size_[a] += size_[b];
    label_[a] = std::min(label_[a], label_[b]);
    std::swap(next_[a], next_[b]);  // splices the two member cycles
    return a;
  }

  // Stored cells, plus the cells whose row symbol a stored cell also holds;
  // cells with equal symbols start in one class.
  void materializeStartingCells(std::uint32_t column) {
    const std::span<const StoredCell> stored = start_.storedCells(column);
    for (const StoredCell& cell : stored) newNode(cell.row, column, cell.symbol);
    for (const StoredCell& cell : stored) {
      if (cell.symbol < 1 || static_cast<std::size_t>(cell.symbol) > rowCount_) continue;
      const std::uint32_t owner = static_cast<std::uint32_t>(cell.symbol - 1);
      if (nodeAt(owner, column) == kNoNode) newNode(owner, column, cell.symbol);
    }
    // Equal symbols sit next to each other once sorted.
    std::vector<std::pair<Symbol, Node>>& bySymbol = symbolScratch_;
    bySymbol.clear();
    for (const auto& [row, node] : cellsOf(column)) bySymbol.emplace_back(label_[node], node);
    std::sort(bySymbol.begin(), bySymbol.end());
    for (std::size_t i = 1; i < bySymbol.size(); ++i) {
      if (bySymbol[i].first == bySymbol[i - 1].first) {
        join(find(bySymbol[i - 1].second), find(bySymbol[i].second));
      }
    }
  }

  // Brings together every pair of rows that agree on the lhs now; later
  // merges bring the pairs that they make.
  void applyDependency(std::uint32_t d) {
    const std::vector<std::uint32_t>& lhs = dependencies_[d].lhs;
    if (lhs.empty()) {
      // Every row agrees with row 0.
      for (std::uint32_t r = 1; r < rowCount_; ++r) {
        worklist_.push_back({r, 0, d});
        equateRhsColumns();
      }
      return;
    }
    if (lhs.size() == 1) {
      // Rows agree when their cells share a class: pair each with its class's root.
      for (const auto& [row, node] : cellsOf(lhs[0])) {
        const std::uint32_t rootRow = row_[find(node)];
        if (rootRow != row) worklist_.push_back({row, rootRow, d});
        equateRhsColumns();
      }
      return;
    }
    // Only rows materialized in every lhs column can agree; start from the sparsest.
    const std::uint32_t sparsest = *std::min_element(
        lhs.begin(), lhs.end(),
        [&](std::uint32_t a, std::uint32_t b) { return columns_[a].size < columns_[b].size; });
    for (const auto& [row, node] : cellsOf(sparsest)) {
      file(row, d);
      equateRhsColumns();
    }
  }

  // Merges the rhs classes of every agreeing pair on the worklist, and of
  // the pairs that those merges bring.
  void equateRhsColumns() {
    while (!worklist_.empty()) {
      const Agreement agreement = worklist_.back();
      worklist_.pop_back();
      for (const std::uint32_t c : dependencies_[agreement.dependency].rhs) {
        merge(c, agreement.row, agreement.other, agreement.dependency);
      }
    }
  }

  void merge(std::uint32_t column, std::uint32_t rowA, std::uint32_t rowB, std::uint32_t by) {
    const std::size_t before = parent_.size();
    Node a = find(cellNode(rowA, column));
    Node b = find(cellNode(rowB, column));
    if (a == b) return;
    if (observer_ != nullptr) {
      const Node larger = label_[a] < label_[b] ? b : a;
      observer_->step({dependencies_[by].position, rowA, rowB, column, label_[larger],
                       label_[larger == a ? b : a], size_[larger]});
    }
    if (size_[a] < size_[b]) std::swap(a, b);
    // Each class already agrees within itself on the rhs of a dependency
    // whose lhs is this column alone, so one pair joins the two.
    for (const std::uint32_t d : singleLhs_[column]) worklist_.push_back({row_[a], row_[b], d});
    const std::vector<std::uint32_t>& dependents = multiLhs_[column];
    if (dependents.empty()) {
      join(a, b);
      return;
    }
    // The rows of the smaller class change their key in these dependencies,
    // and a row whose cell was just materialized may have a key for the first time.
    moved_.clear();
    Node member = b;
    do {
      moved_.push_back(row_[member]);
      member = next_[member];
    } while (member != b);
    // A cell materialized just now was filed nowhere.
    if (static_cast<std::size_t>(b) < before) {
      for (const std::uint32_t row : moved_) {
        for (const std::uint32_t d : dependents) unfile(row, d);
      }
    }
    join(a, b);
    for (std::size_t node = before; node < parent_.size(); ++node) moved_.push_back(row_[node]);
    for (const std::uint32_t row : moved_) {
      for (const std::uint32_t d : dependents) file(row, d);
    }
  }

  Node cellNode(std::uint32_t row, std::uint32_t column) {
    const Node node = nodeAt(row, column);
    return node != kNoNode ? node : newNode(row, column, Tableau::rowSymbol(row));
  }

  // The roots of the row's lhs cells, or false when one is not materialized.
  bool keyOf(std::uint32_t row, std::uint32_t d, std::vector<Node>& key) {
    key.clear();
    for (const std::uint32_t c : dependencies_[d].lhs) {
      const Node node = nodeAt(row, c);
      if (node == kNoNode) return false;
      key.push_back(find(node));
    }
    return true;
  }

  static std::uint64_t hashOf(std::uint32_t d, const std::vector<Node>& key) {
    std::uint64_t h = mixBits(d);
    for (const Node root : key) h = mixBits(h ^ static_cast<std::uint32_t>(root));
    return h;
  }

  void file(std::uint32_t row, std::uint32_t d) {
    if (!keyOf(row, d, key_)) return;
    const std::uint64_t h = hashOf(d, key_);
    const bool shortKey = key_.size() <= 2;
    KeyEntry entry{h, d, row};
    for (std::size_t i = 0; i < key_.size() && i < 2; ++i) entry.roots[i] = key_[i];
    bool present = false;
    const KeyEntry* match = keyTable_.findOrInsert(
        h,
        [&](const KeyEntry& other) {
          if (other.dependency != d) return false;
          if (other.row == row) return present = true;
          if (shortKey) return other.roots[0] == entry.roots[0] && other.roots[1] == entry.roots[1];
          return keyOf(other.row, d, otherKey_) && otherKey_ == key_;
        },
        entry);
    if (match != nullptr && !present) worklist_.push_back({row, match->row, d});
  }

  void unfile(std::uint32_t row, std::uint32_t d) {
    if (!keyOf(row, d, key_)) return;
    KeyEntry* entry = keyTable_.find(
        hashOf(d, key_), [&](const KeyEntry& e) { return e.dependency == d && e.row == row; });
    if (entry != nullptr) keyTable_.erase(entry);
  }

  const Tableau& start_;
  ChaseObserver* const observer_;
  const std::size_t rowCount_;
  const std::vector<ColumnDependency> dependencies_;
  // By column: the dependencies whose lhs is that column alone, and those
  // whose longer lhs holds it.
  std::vector<std::vector<std::uint32_t>> singleLhs_;
  std::vector<std::vector<std::uint32_t>> multiLhs_;
  std::vector<bool> referenced_;      // by column
  std::vector<ColumnCells> columns_;  // by column
  LinearTable<CellEntry> cellTable_;  // cells of sparse columns

  // Class forest over materialized cells; size and label hold for roots.
  std::vector<Node> parent_;
  std::vector<std::uint32_t> size_;
  std::vector<Symbol> label_;
  std::vector<Node> next_;  // cycle through the members of a class
  std::vector<std::uint32_t> row_;

  LinearTable<KeyEntry> keyTable_;
  std::vector<Agreement> worklist_;
  std::vector<Node> key_;
  std::vector<Node> otherKey_;
  std::vector<std::uint32_t> moved_;
  std::vector<std::pair<Symbol, Node>> symbolScratch_;
};

}  // namespace

void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes) {
  // With fewer than two rows no pair of rows exists, and without dependencies
  // no name is looked up: nothing changes.
  if (tableau.rowCount() < 2 || dependencies.empty()) return;
  chaseToFixpoint(tableau, dependencies, attributes, NameIndex(attributes));
}

void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes, const NameIndex& index,
                     ChaseObserver* observer) {
  if (tableau.rowCount() < 2 || dependencies.empty()) return;
  // Every name of every dependency, lhs then rhs, looked up in one go.
  std::vector<std::string_view> names;
  for (const FunctionalDependency& dependency : dependencies) {
    names.insert(names.end(), dependency.lhs.begin(), dependency.lhs.end());
    names.insert(names.end(), dependency.rhs.begin(), dependency.rhs.end());
  }
  const std::vector<std::size_t> found = index.firstOfEach(names);
  std::size_t at = 0;
  const auto columnsOf = [&](const std::vector<AttributeName>& list) {
    std::vector<std::uint32_t> result;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::size_t column = found[at++];
      if (column == attributes.size()) exitWithError();
      result.push_back(static_cast<std::uint32_t>(column));
    }
    return uniqueSorted(std::move(result));
  };
  std::vector<ColumnDependency> resolved;
  for (std::uint32_t position = 0; position < dependencies.size(); ++position) {
    const FunctionalDependency& dependency = dependencies[position];
    ColumnDependency columnDependency{columnsOf(dependency.lhs), columnsOf(dependency.rhs),
                                      position};
    std::vector<std::uint32_t> changing;
    std::set_difference(columnDependency.rhs.begin(), columnDependency.rhs.end(),
                        columnDependency.lhs.begin(), columnDependency.lhs.end(),
                        std::back_inserter(changing));
    if (changing.empty()) continue;  // a dependency that can change nothing
    columnDependency.rhs = std::move(changing);
    resolved.push_back(std::move(columnDependency));
  }
  if (resolved.empty()) return;
  Chase chase(tableau, std::move(resolved), observer);
  chase.run();
  tableau = chase.result();
}
