// Rows grouped by their symbols in a set of columns. In one column a row
// shares its symbol with another row only if one of the two cells is stored:
// an unstored cell of row j holds j's own symbol j + 1, which another row
// holds only in a stored cell. So the classes of two or more rows in a
// column come from its stored cells, plus the unstored cell of each row
// whose own symbol a stored cell holds. Starting from the column with the
// fewest stored cells and splitting by the others gives the classes of the
// whole set; every row in no class is alone.

#include "explain/counterexample.h"

#include <algorithm>
#include <utility>

#include "explain/explain.h"

namespace {

using SymbolAndRow = std::pair<Symbol, std::uint32_t>;

// Classes of two or more rows, each ascending, in one flat array.
class RowClasses {
 public:
  std::size_t size() const { return ends_.size(); }
  Columns operator[](std::size_t c) const {
    const std::size_t begin = c == 0 ? 0 : ends_[c - 1];
    return Columns(rows_).subspan(begin, ends_[c] - begin);
  }
  std::size_t rowCount() const { return rows_.size(); }

  void clear() {
    rows_.clear();
    ends_.clear();
  }
  // Adds the runs of one symbol in `sorted` that hold two or more rows.
  void addRuns(const std::vector<SymbolAndRow>& sorted) {
    for (std::size_t i = 0, j; i < sorted.size(); i = j) {
      for (j = i + 1; j < sorted.size() && sorted[j].first == sorted[i].first;) ++j;
      if (j - i < 2) continue;
      for (std::size_t p = i; p < j; ++p) rows_.push_back(sorted[p].second);
      ends_.push_back(rows_.size());
    }
  }
  // One class of all `rows` rows.
  void setAll(std::size_t rows) {
    clear();
    for (std::uint32_t i = 0; i < rows; ++i) rows_.push_back(i);
    ends_.push_back(rows_.size());
  }

 private:
  std::vector<std::uint32_t> rows_;
  std::vector<std::size_t> ends_;
};

// The symbols of `rows` (ascending) in `column`, by a walk down the column when the rows
// are many.
void symbolsOf(const Tableau& tableau, std::uint32_t column, Columns rows,
               std::vector<Symbol>& out) {
  out.clear();
  const std::span<const StoredCell> cells = tableau.storedCells(column);
  if (rows.size() * 16 < cells.size()) {
    for (const std::uint32_t row : rows) out.push_back(tableau.cell(row, column));
    return;
  }
  std::size_t at = 0;
  for (const std::uint32_t row : rows) {
    while (at < cells.size() && cells[at].row < row) ++at;
    out.push_back(at < cells.size() && cells[at].row == row ? cells[at].symbol
                                                            : Tableau::rowSymbol(row));
  }
}

// Rows grouped by column sets, with every cell read counted against one budget.
class RowGrouper {
 public:
  RowGrouper(const Tableau& tableau, std::uint64_t budget) : tableau_(tableau), budget_(budget) {}

  // Counts `cells` as read; false, counting nothing, when that would pass the budget.
  bool spend(std::uint64_t cells) {
    if (cells > budget_ - work_) return false;
    work_ += cells;
    return true;
  }
  std::uint64_t work() const { return work_; }

  // The classes of rows that agree on every column of `columns`, valid until the next
  // call; nullptr past the budget.
  const RowClasses* classesOn(Columns columns) {
    const std::size_t rows = tableau_.rowCount();
    classes_.clear();
    if (rows < 2) return &classes_;
    if (columns.empty()) {
      if (!spend(rows)) return nullptr;
      classes_.setAll(rows);
      return &classes_;
    }
    std::uint32_t first = columns.front();
    for (const std::uint32_t k : columns) {
      if (tableau_.storedCells(k).size() < tableau_.storedCells(first).size()) first = k;
    }
    // At most two rows per stored cell of `first` are ever in a class.
    const std::uint64_t stored = tableau_.storedCells(first).size();
    if (stored + 2 * stored * (columns.size() - 1) > budget_ - work_) return nullptr;
    spend(stored);
    sharedIn(first);
    for (const std::uint32_t k : columns) {
      if (k == first || classes_.size() == 0) continue;
      refine(k);
    }
    return &classes_;
  }

 private:
  // The classes of one column (see the top of the file).
  void sharedIn(std::uint32_t column) {
    const std::span<const StoredCell> cells = tableau_.storedCells(column);
    bySymbol_.clear();
    for (const StoredCell& cell : cells) bySymbol_.emplace_back(cell.symbol, cell.row);
    std::sort(bySymbol_.begin(), bySymbol_.end());
    const std::size_t stored = bySymbol_.size();
    for (std::size_t i = 0; i < stored; ++i) {
      const Symbol s = bySymbol_[i].first;
      if ((i > 0 && bySymbol_[i - 1].first == s) || s < 1 ||
          static_cast<std::size_t>(s) > tableau_.rowCount()) {
        continue;
      }
      const std::uint32_t owner = static_cast<std::uint32_t>(s - 1);
      const auto it = std::lower_bound(
          cells.begin(), cells.end(), owner,
          [](const StoredCell& cell, std::uint32_t row) { return cell.row < row; });
      if (it == cells.end() || it->row != owner) bySymbol_.emplace_back(s, owner);
    }
    if (bySymbol_.size() > stored) std::sort(bySymbol_.begin(), bySymbol_.end());
    classes_.addRuns(bySymbol_);
  }

  // Splits every class by its rows' symbols in `column`, dropping rows left alone.
  void refine(std::uint32_t column) {
    split_.clear();
    for (std::size_t c = 0; c < classes_.size(); ++c) {
      const Columns rows = classes_[c];
      spend(rows.size());
      symbolsOf(tableau_, column, rows, symbols_);
      bySymbol_.clear();
      for (std::size_t p = 0; p < rows.size(); ++p) bySymbol_.emplace_back(symbols_[p], rows[p]);
      std::sort(bySymbol_.begin(), bySymbol_.end());
      split_.addRuns(bySymbol_);
    }
    std::swap(classes_, split_);
  }

  const Tableau& tableau_;
  const std::uint64_t budget_;
  std::uint64_t work_ = 0;
  RowClasses classes_;
  RowClasses split_;
  std::vector<SymbolAndRow> bySymbol_;
  std::vector<Symbol> symbols_;
};

bool shownWhole(const Tableau& tableau) {
  return tableau.columnCount() == 0 ||
         tableau.rowCount() <= kFullTableauCells / tableau.columnCount();
}

// The rows of every class but its first, ascending: the rows whose tuple an earlier row
// already gave.
std::vector<std::uint32_t> laterRowsOf(const RowClasses& classes) {
  std::vector<std::uint32_t> later;
  for (std::size_t c = 0; c < classes.size(); ++c) {
    later.insert(later.end(), classes[c].begin() + 1, classes[c].end());
  }
  std::sort(later.begin(), later.end());
  return later;
}

// The projection on component `i`, with at most `limit` tuples.
Projection projectionOn(const Tableau& tableau, const ColumnSchema& schema, std::size_t i,
                        std::size_t limit, RowGrouper& grouper) {
  Projection projection;
  projection.component = i;
  projection.witnessRow = i;  // row i starts with `a` on its component, and an `a` stays
  const Columns columns = schema.component(i);
  const RowClasses* classes = grouper.classesOn(columns);
  const std::size_t rows = tableau.rowCount();
  if (!classes || !grouper.spend(std::uint64_t{std::min(limit, rows)} * columns.size())) {
    return projection;
  }
  projection.counted = true;
  projection.tupleCount = rows;
  for (std::size_t c = 0; c < classes->size(); ++c) {
    const Columns rowClass = (*classes)[c];
    projection.tupleCount -= rowClass.size() - 1;
    if (std::binary_search(rowClass.begin(), rowClass.end(), i)) {
      projection.witnessRow = rowClass.front();
    }
  }
  const std::vector<std::uint32_t> later = laterRowsOf(*classes);
  std::size_t skip = 0;
  std::size_t witnessTuple = SIZE_MAX;
  for (std::uint32_t row = 0; row < rows && projection.tuples.size() < limit; ++row) {
    if (skip < later.size() && later[skip] == row) {
      ++skip;
      continue;
    }
    if (row == projection.witnessRow) witnessTuple = projection.tuples.size();
    ProjectedTuple tuple{row, {}};
    for (const std::uint32_t k : columns) tuple.symbols.push_back(tableau.cell(row, k));
    projection.tuples.push_back(std::move(tuple));
  }
  projection.witnessTuple = std::min(witnessTuple, projection.tuples.size());
  return projection;
}

// Checks the dependencies `group[..]`, which share one lhs, on the rows of `tableau`.
void checkGroup(const Tableau& tableau, const ColumnSchema& schema,
                const std::vector<std::uint32_t>& group, RowGrouper& grouper,
                std::vector<DependencyCheck>& checks) {
  const RowClasses* classes = grouper.classesOn(schema.lhs(group.front()));
  if (classes == nullptr) return;
  const std::uint64_t classRows = classes->rowCount();
  std::vector<Symbol> symbols;
  for (const std::uint32_t d : group) {
    const Columns rhs = schema.rhs(d);
    DependencyCheck& check = checks[d];
    if (!grouper.spend(classRows * rhs.size())) continue;
    check.checked = true;
    check.holds = true;
    // Rows in no class agree with no other row on the lhs: only the classes can break it.
    for (std::size_t c = 0; c < classes->size() && check.holds; ++c) {
      const Columns rows = (*classes)[c];
      for (std::size_t r = 0; r < rhs.size() && check.holds; ++r) {
        symbolsOf(tableau, rhs[r], rows, symbols);
        const auto differs = std::find_if(symbols.begin(), symbols.end(),
                                          [&](Symbol s) { return s != symbols.front(); });
        if (differs == symbols.end()) continue;
        check = {true, false, rows.front(), rows[differs - symbols.begin()], rhs[r]};
      }
    }
  }
}

// The dependency checks, one lhs at a time.
std::vector<DependencyCheck> checkDependencies(const Tableau& tableau, const ColumnSchema& schema,
                                               RowGrouper& grouper) {
  std::vector<DependencyCheck> checks(schema.dependencyCount());
  const auto lhs = [&](std::size_t d) { return schema.lhs(d); };
  const std::vector<std::uint32_t> order = runsOfEqualItems(firstEqualItems(
      schema.dependencyCount(), [&](std::size_t d) { return columnSetHash(lhs(d)); },
      [&](std::size_t d, std::size_t e) { return sameColumns(lhs(d), lhs(e)); }));
  std::vector<std::uint32_t> group;
  for (std::size_t at = 0; at < order.size();) {
    group.clear();
    const Columns first = lhs(order[at]);
    while (at < order.size() && sameColumns(lhs(order[at]), first)) group.push_back(order[at++]);
    checkGroup(tableau, schema, group, grouper, checks);
  }
  return checks;
}

ColumnSet uncoveredColumns(const ColumnSchema& schema) {
  std::vector<bool> covered(schema.columns(), false);
  for (std::size_t i = 0; i < schema.componentCount(); ++i) {
    for (const std::uint32_t k : schema.component(i)) covered[k] = true;
  }
  ColumnSet uncovered;
  for (std::uint32_t k = 0; k < schema.columns(); ++k) {
    if (!covered[k]) uncovered.push_back(k);
  }
  return uncovered;
}

std::vector<std::vector<Symbol>> relationOf(const Tableau& tableau) {
  std::vector<std::vector<Symbol>> rows(tableau.rowCount(),
                                        std::vector<Symbol>(tableau.columnCount()));
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    for (std::size_t k = 0; k < tableau.columnCount(); ++k) rows[i][k] = tableau.cell(i, k);
  }
  return rows;
}

}  // namespace

Counterexample counterexampleOf(const Tableau& chased, const ColumnSchema& schema,
                                std::uint64_t budget) {
  Counterexample result;
  result.rows = chased.rowCount();
  result.columns = chased.columnCount();
  result.complete = shownWhole(chased);
  result.budget = budget;
  if (result.complete) result.relation = relationOf(chased);
  result.uncovered = uncoveredColumns(schema);
  const std::size_t covered = result.columns - result.uncovered.size();
  result.coveredAllARow = result.rows;
  for (std::size_t i = 0; i < result.rows && result.coveredAllARow == result.rows; ++i) {
    if (chased.zeroCount(i) == covered) result.coveredAllARow = i;
  }
  RowGrouper grouper(chased, budget);
  const std::size_t shown =
      result.complete ? result.rows : std::min(result.rows, kProjectionsShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const std::size_t width = std::max<std::size_t>(1, schema.component(i).size());
    const std::size_t limit =
        result.complete ? result.rows : std::min(kTuplesShown, kFullTableauCells / width);
    result.projections.push_back(projectionOn(chased, schema, i, limit, grouper));
  }
  result.dependencies = checkDependencies(chased, schema, grouper);
  result.work = grouper.work();
  return result;
}

Counterexample counterexampleNotComputed(std::size_t rows, const ColumnSchema& schema) {
  Counterexample result;
  result.computed = false;
  result.rows = rows;
  result.columns = schema.columns();
  result.uncovered = uncoveredColumns(schema);
  result.coveredAllARow = rows;
  result.budget = 0;
  return result;
}
