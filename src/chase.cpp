// The worklist chase. A cell takes part once it is materialized: a stored
// cell of the starting tableau, a cell whose row symbol another cell of its
// column also holds, or a cell that a merge reaches. Every other cell holds
// its row symbol, which no other cell of its column holds, so it cannot
// agree with another row and never changes.
//
// Invariants: a table entry (dependency, row) is filed under the hash of the
// row's lhs class roots, and is removed before any of those roots stops
// being a root; each distinct key has at most one entry. Rows that find an
// entry with their key go onto the worklist with that entry's row.

#include "chase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using Node = std::int32_t;
constexpr Node kNoNode = -1;

// The materialized cells of one column, by row: a hash map while few, a
// dense array once they are a sizeable share of the rows.
class RowIndex {
 public:
  Node get(std::uint32_t row) const {
    if (!dense_.empty()) return dense_[row];
    const auto it = sparse_.find(row);
    return it == sparse_.end() ? kNoNode : it->second;
  }

  void put(std::uint32_t row, Node node, std::size_t rowCount) {
    ++size_;
    if (!dense_.empty()) {
      dense_[row] = node;
      return;
    }
    sparse_.emplace(row, node);
    if (size_ > 64 && size_ > rowCount / 8) {
      dense_.assign(rowCount, kNoNode);
      for (const auto& [r, n] : sparse_) dense_[r] = n;
      sparse_ = {};
    }
  }

  std::size_t size() const { return size_; }

  // The (row, node) pairs in ascending row order.
  std::vector<std::pair<std::uint32_t, Node>> cells() const {
    std::vector<std::pair<std::uint32_t, Node>> result;
    result.reserve(size_);
    if (!dense_.empty()) {
      for (std::uint32_t r = 0; r < dense_.size(); ++r) {
        if (dense_[r] != kNoNode) result.emplace_back(r, dense_[r]);
      }
    } else {
      result.assign(sparse_.begin(), sparse_.end());
      std::sort(result.begin(), result.end());
    }
    return result;
  }

 private:
  std::unordered_map<std::uint32_t, Node> sparse_;
  std::vector<Node> dense_;  // empty while sparse
  std::size_t size_ = 0;
};

// A dependency by columns: lhs without repeats, rhs without repeats and
// without lhs columns (those never change).
struct ColumnDependency {
  std::vector<std::uint32_t> lhs;
  std::vector<std::uint32_t> rhs;
};

struct Agreement {
  std::uint32_t row;
  std::uint32_t other;
  std::uint32_t dependency;
};

struct TableEntry {
  std::uint32_t dependency;
  std::uint32_t row;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t value) {
  h ^= value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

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
  Chase(const Tableau& tableau, std::vector<ColumnDependency> dependencies)
      : start_(tableau),
        rowCount_(tableau.rowCount()),
        dependencies_(std::move(dependencies)),
        lhsDependencies_(tableau.columnCount()),
        referenced_(tableau.columnCount(), false),
        cells_(tableau.columnCount()) {
    for (std::uint32_t d = 0; d < dependencies_.size(); ++d) {
      for (const std::uint32_t c : dependencies_[d].lhs) {
        lhsDependencies_[c].push_back(d);
        referenced_[c] = true;
      }
      for (const std::uint32_t c : dependencies_[d].rhs) referenced_[c] = true;
    }
    for (std::size_t c = 0; c < referenced_.size(); ++c) {
      if (referenced_[c]) materializeStartingCells(c);
    }
  }

  void run() {
    for (std::uint32_t d = 0; d < dependencies_.size(); ++d) applyDependency(d);
  }

  // The chased tableau: referenced columns from their classes, others as they were.
  Tableau result() const {
    std::vector<StoredColumn> columns(start_.columnCount());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (!referenced_[c]) {
        columns[c] = start_.storedCells(c);
        continue;
      }
      for (const auto& [row, node] : cells_[c].cells()) {
        columns[c].push_back({row, label_[find(node)]});
      }
    }
    return Tableau(rowCount_, std::move(columns));
  }

 private:
  Node newNode(std::uint32_t row, std::size_t column, Symbol symbol) {
    const Node node = static_cast<Node>(parent_.size());
    parent_.push_back(node);
    size_.push_back(1);
    label_.push_back(symbol);
    next_.push_back(node);
    row_.push_back(row);
    cells_[column].put(row, node, rowCount_);
    return node;
  }

  Node find(Node node) const {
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
  void materializeStartingCells(std::size_t column) {
    const StoredColumn& stored = start_.storedCells(column);
    for (const StoredCell& cell : stored) newNode(cell.row, column, cell.symbol);
    for (const StoredCell& cell : stored) {
      if (cell.symbol < 1 || static_cast<std::size_t>(cell.symbol) > rowCount_) continue;
      const std::uint32_t owner = static_cast<std::uint32_t>(cell.symbol - 1);
      if (cells_[column].get(owner) == kNoNode) newNode(owner, column, cell.symbol);
    }
    std::unordered_map<Symbol, Node> bySymbol;
    for (const auto& [row, node] : cells_[column].cells()) {
      const auto [it, inserted] = bySymbol.try_emplace(label_[node], node);
      if (!inserted) it->second = join(find(it->second), node);
    }
  }

  // Files every row that can agree with another on the lhs, then drains.
  void applyDependency(std::uint32_t d) {
    std::vector<std::uint32_t> rows;
    const std::vector<std::uint32_t>& lhs = dependencies_[d].lhs;
    if (lhs.empty()) {
      rows.resize(rowCount_);
      for (std::uint32_t r = 0; r < rowCount_; ++r) rows[r] = r;
    } else {
      // Only rows materialized in every lhs column; start from the sparsest.
      const std::uint32_t sparsest = *std::min_element(
          lhs.begin(), lhs.end(),
          [&](std::uint32_t a, std::uint32_t b) { return cells_[a].size() < cells_[b].size(); });
      for (const auto& [row, node] : cells_[sparsest].cells()) rows.push_back(row);
    }
    for (const std::uint32_t row : rows) {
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
        merge(c, agreement.row, agreement.other);
      }
    }
  }

  void merge(std::uint32_t column, std::uint32_t rowA, std::uint32_t rowB) {
    const std::size_t before = parent_.size();
    Node a = find(cellNode(rowA, column));
    Node b = find(cellNode(rowB, column));
    if (a == b) return;
    if (size_[a] < size_[b]) std::swap(a, b);
    const std::vector<std::uint32_t>& dependents = lhsDependencies_[column];
    if (dependents.empty()) {
      join(a, b);
      return;
    }
    // The rows of the smaller class change their key in these dependencies,
    // and a row whose cell was just materialized may have a key for the first time.
    std::vector<std::uint32_t> moved;
    Node member = b;
    do {
      moved.push_back(row_[member]);
      member = next_[member];
    } while (member != b);
    for (const std::uint32_t row : moved) {
      for (const std::uint32_t d : dependents) unfile(row, d);
    }
    join(a, b);
    for (std::size_t node = before; node < parent_.size(); ++node) moved.push_back(row_[node]);
    for (const std::uint32_t row : moved) {
      for (const std::uint32_t d : dependents) file(row, d);
    }
  }

  Node cellNode(std::uint32_t row, std::uint32_t column) {
    const Node node = cells_[column].get(row);
    return node != kNoNode ? node : newNode(row, column, Tableau::rowSymbol(row));
  }

  // The roots of the row's lhs cells, or false when one is not materialized.
  bool keyOf(std::uint32_t row, std::uint32_t d, std::vector<Node>& key) const {
    key.clear();
    for (const std::uint32_t c : dependencies_[d].lhs) {
      const Node node = cells_[c].get(row);
      if (node == kNoNode) return false;
      key.push_back(find(node));
    }
    return true;
  }

  static std::uint64_t hashOf(std::uint32_t d, const std::vector<Node>& key) {
    std::uint64_t h = mix(0, d);
    for (const Node root : key) h = mix(h, static_cast<std::uint32_t>(root));
    return h;
  }

  void file(std::uint32_t row, std::uint32_t d) {
    if (!keyOf(row, d, key_)) return;
    const std::uint64_t h = hashOf(d, key_);
    const auto [begin, end] = table_.equal_range(h);
    for (auto it = begin; it != end; ++it) {
      if (it->second.dependency != d) continue;
      if (it->second.row == row) return;
      if (keyOf(it->second.row, d, otherKey_) && otherKey_ == key_) {
        worklist_.push_back({row, it->second.row, d});
        return;
      }
    }
    table_.emplace(h, TableEntry{d, row});
  }

  void unfile(std::uint32_t row, std::uint32_t d) {
    if (!keyOf(row, d, key_)) return;
    const auto [begin, end] = table_.equal_range(hashOf(d, key_));
    for (auto it = begin; it != end; ++it) {
      if (it->second.dependency == d && it->second.row == row) {
        table_.erase(it);
        return;
      }
    }
  }

  const Tableau& start_;
  const std::size_t rowCount_;
  const std::vector<ColumnDependency> dependencies_;
  std::vector<std::vector<std::uint32_t>> lhsDependencies_;  // by column
  std::vector<bool> referenced_;                             // by column
  std::vector<RowIndex> cells_;                              // by column

  // Class forest over materialized cells; size and label hold for roots.
  mutable std::vector<Node> parent_;
  std::vector<std::uint32_t> size_;
  std::vector<Symbol> label_;
  std::vector<Node> next_;  // cycle through the members of a class
  std::vector<std::uint32_t> row_;

  std::unordered_multimap<std::uint64_t, TableEntry> table_;
  std::vector<Agreement> worklist_;
  std::vector<Node> key_;
  std::vector<Node> otherKey_;
};

}  // namespace

void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes) {
  // With fewer than two rows no pair of rows exists: nothing is looked up or changed.
  if (tableau.rowCount() < 2) return;
  std::unordered_map<std::string_view, std::uint32_t> columns;
  for (std::size_t k = attributes.size(); k-- > 0;) {
    columns[attributes[k]] = static_cast<std::uint32_t>(k);  // the first position wins
  }
  const auto columnsOf = [&](const std::vector<AttributeName>& names) {
    std::vector<std::uint32_t> result;
    for (const AttributeName& name : names) {
      const auto it = columns.find(name);
      if (it == columns.end()) exitWithError();
      result.push_back(it->second);
    }
    return uniqueSorted(std::move(result));
  };
  std::vector<ColumnDependency> resolved;
  for (const FunctionalDependency& dependency : dependencies) {
    ColumnDependency columnDependency{columnsOf(dependency.lhs), columnsOf(dependency.rhs)};
    std::vector<std::uint32_t> changing;
    std::set_difference(columnDependency.rhs.begin(), columnDependency.rhs.end(),
                        columnDependency.lhs.begin(), columnDependency.lhs.end(),
                        std::back_inserter(changing));
    if (changing.empty()) continue;  // a dependency that can change nothing
    columnDependency.rhs = std::move(changing);
    resolved.push_back(std::move(columnDependency));
  }
  Chase chase(tableau, std::move(resolved));
  chase.run();
  tableau = chase.result();
}
