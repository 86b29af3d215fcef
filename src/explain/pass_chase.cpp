// The passes. Rows are grouped by their lhs symbols with a stable sort, so
// that each group lists its rows in ascending order and starts with its
// first row; groups are then taken in the order of their first rows.

#include "explain/pass_chase.h"

#include <algorithm>
#include <numeric>

namespace {

struct Columns {
  std::vector<std::uint32_t> lhs;  // without repeats
  std::vector<std::uint32_t> rhs;  // as written
};

// The columns of every dependency; false when a name has none.
bool resolve(const DependencyList& dependencies, const AttributeList& attributes,
             const NameIndex& index, std::vector<Columns>& out) {
  const auto columnsOf = [&](const std::vector<AttributeName>& names,
                             std::vector<std::uint32_t>& columns) {
    for (const AttributeName& name : names) {
      const std::size_t column = index.first(name);
      if (column >= attributes.size()) return false;
      columns.push_back(static_cast<std::uint32_t>(column));
    }
    return true;
  };
  for (const FunctionalDependency& dependency : dependencies) {
    Columns columns;
    if (!columnsOf(dependency.lhs, columns.lhs) || !columnsOf(dependency.rhs, columns.rhs)) {
      return false;
    }
    std::sort(columns.lhs.begin(), columns.lhs.end());
    columns.lhs.erase(std::unique(columns.lhs.begin(), columns.lhs.end()), columns.lhs.end());
    out.push_back(std::move(columns));
  }
  return true;
}

class PassChase {
 public:
  PassChase(std::size_t rows, std::size_t columns, std::vector<Columns> dependencies, StopRule stop,
            std::uint64_t budget, ProofForest& forest, TableauClasses& classes)
      : rows_(rows),
        dependencies_(std::move(dependencies)),
        stop_(stop),
        budget_(budget),
        forest_(forest),
        classes_(classes),
        changedAt_(columns, 0),
        ranAt_(dependencies_.size(), kNever) {}

  void run(PassRecord& record) {
    for (bool changed = true; changed;) {
      record.passStarts.push_back(forest_.stepCount());
      changed = false;
      for (std::uint32_t d = 0; d < dependencies_.size(); ++d) {
        if (!chaseDependency(d, changed, record)) return;
      }
    }
    record.completed = true;
  }

 private:
  static constexpr std::size_t kNever = SIZE_MAX;

  // True when no lhs column of `d` changed since `d` was last taken: its groups are the same,
  // and each still holds one symbol in every rhs column, so it would change nothing.
  bool unchangedSinceLastTaken(std::uint32_t d) const {
    if (ranAt_[d] == kNever) return false;
    return std::all_of(dependencies_[d].lhs.begin(), dependencies_[d].lhs.end(),
                       [&](std::uint32_t column) { return changedAt_[column] <= ranAt_[d]; });
  }

  // False when the chase ends here: stopped at an all-0 row, or out of budget.
  bool chaseDependency(std::uint32_t d, bool& changed, PassRecord& record) {
    if (unchangedSinceLastTaken(d)) return true;
    ranAt_[d] = forest_.stepCount();
    const Columns& columns = dependencies_[d];
    work_ += rows_ * (columns.lhs.size() + 1);
    if (work_ > budget_) return false;
    groupRows(columns.lhs);
    for (const auto& [first, end] : groups_) {
      const std::uint32_t leader = order_[first];
      for (std::size_t m = first + 1; m < end; ++m) {
        work_ += columns.rhs.size();
        for (const std::uint32_t column : columns.rhs) {
          const std::optional<TableauClasses::Merge> merge =
              classes_.merge(column, leader, order_[m]);
          if (!merge) continue;
          changed = true;
          changedAt_[column] = forest_.stepCount() + 1;
          forest_.add(
              RecordedStep{d, leader, order_[m], column, merge->replaced, merge->by, merge->cells});
          if (stop_ == StopRule::kFirstRow && !classes_.rowsMadeAllZero().empty()) {
            record.completed = true;
            record.stopped = true;
            return false;
          }
        }
      }
      if (work_ > budget_) return false;
    }
    return true;
  }

  // Groups of rows that agree on `lhs`, as ranges of order_, by their first rows.
  void groupRows(const std::vector<std::uint32_t>& lhs) {
    const std::size_t width = lhs.size();
    keys_.resize(rows_ * width);
    for (std::size_t j = 0; j < width; ++j) {
      classes_.columnSymbols(lhs[j], symbols_);
      for (std::size_t i = 0; i < rows_; ++i) keys_[i * width + j] = symbols_[i];
    }
    order_.resize(rows_);
    std::iota(order_.begin(), order_.end(), std::uint32_t{0});
    const auto key = [&](std::uint32_t row) { return keys_.begin() + row * width; };
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint32_t x, std::uint32_t y) {
      return std::lexicographical_compare(key(x), key(x) + width, key(y), key(y) + width);
    });
    groups_.clear();
    for (std::size_t first = 0; first < rows_;) {
      std::size_t end = first + 1;
      while (end < rows_ &&
             std::equal(key(order_[first]), key(order_[first]) + width, key(order_[end]))) {
        ++end;
      }
      if (end - first > 1) groups_.emplace_back(first, end);
      first = end;
    }
    std::sort(groups_.begin(), groups_.end(),
              [&](const auto& x, const auto& y) { return order_[x.first] < order_[y.first]; });
  }

  const std::size_t rows_;
  const std::vector<Columns> dependencies_;
  const StopRule stop_;
  const std::uint64_t budget_;
  ProofForest& forest_;
  TableauClasses& classes_;
  std::uint64_t work_ = 0;
  // The steps taken when each column last changed, and when each dependency was last taken.
  std::vector<std::size_t> changedAt_;
  std::vector<std::size_t> ranAt_;
  std::vector<Symbol> keys_;     // row by row, the symbols of the lhs columns
  std::vector<Symbol> symbols_;  // one column's
  std::vector<std::uint32_t> order_;
  std::vector<std::pair<std::size_t, std::size_t>> groups_;
};

}  // namespace

PassRecord chaseInPasses(const Tableau& start, const DependencyList& dependencies,
                         const AttributeList& attributes, const NameIndex& index, StopRule stop,
                         std::uint64_t budget, ProofForest& forest, TableauClasses& classes) {
  PassRecord record;
  std::vector<Columns> columns;
  // With fewer than two rows no pair is tried and no name looked up, as in the plain chase.
  if (start.rowCount() < 2) {
    record.passStarts.push_back(0);
    record.completed = true;
    return record;
  }
  if (!resolve(dependencies, attributes, index, columns)) return record;
  std::uint64_t firstPass = 0;
  for (const Columns& c : columns) firstPass += start.rowCount() * (c.lhs.size() + 1);
  if (firstPass > budget) return record;
  PassChase(start.rowCount(), start.columnCount(), std::move(columns), stop, budget, forest,
            classes)
      .run(record);
  return record;
}
