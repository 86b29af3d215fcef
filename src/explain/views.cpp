// Views. A full view reads each shown cell with Tableau::cell (at most
// kFullTableauCells of them); a partial one counts each row's changed cells
// (walking the stored cells of both tableaux once, or off the classes of a
// chase kept at its fixpoint), then reads the cells of the shown rows: off a
// chase kept at its fixpoint a column at a time, in the order shown, and by
// row lookups in a column that holds more cells than there are shown rows.

#include "explain/views.h"

#include <algorithm>
#include <span>

namespace {

TableauView fullView(const Tableau& start, const Tableau& chased, const TableauLayout& layout) {
  TableauView view{true, chased.rowCount(), chased.columnCount(), {}, 0};
  for (std::size_t i = 0; i < chased.rowCount(); ++i) {
    RowView row;
    row.row = i;
    for (std::uint32_t p = 0; p < chased.columnCount(); ++p) {
      const std::uint32_t k = layout.columnAt(p);
      row.cells.push_back(chased.cell(i, k));
      if (row.cells.back() != start.cell(i, k)) row.changed.push_back(p);
    }
    row.changedCells = row.changed.size();
    view.changedRows += !row.changed.empty();
    view.shown.push_back(std::move(row));
  }
  return view;
}

// The rows shown in part: the all-a row and the first changed ones.
std::vector<std::size_t> partialRows(const std::vector<std::uint32_t>& changedCells,
                                     std::size_t distinguishedRow, TableauView& view) {
  std::vector<std::size_t> slot(changedCells.size(), SIZE_MAX);
  std::size_t changedShown = 0;
  for (std::size_t i = 0; i < changedCells.size(); ++i) {
    view.changedRows += changedCells[i] > 0;
    const bool changedAndRoom = changedCells[i] > 0 && changedShown < kChangedRowsShown;
    if (i != distinguishedRow && !changedAndRoom) continue;
    changedShown += i != distinguishedRow;
    slot[i] = view.shown.size();
    RowView row;
    row.row = i;
    row.others = i == distinguishedRow ? kDistinguishedSymbol : Tableau::rowSymbol(i);
    row.changedCells = changedCells[i];
    view.shown.push_back(std::move(row));
  }
  return slot;
}

template <typename T>
void sortUnlessSorted(std::vector<T>& values) {
  if (!std::is_sorted(values.begin(), values.end())) std::sort(values.begin(), values.end());
}

// The rows of `changedCells` (each row's changed cells) shown in part, their cells read by
// `walkShown(rows, visit)`, which visits at least those of the given rows, ascending, as
// forEachStoredCellOfEither does.
template <typename WalkShown>
TableauView partialView(std::size_t columns, const std::vector<std::uint32_t>& changedCells,
                        WalkShown walkShown, const TableauLayout& layout,
                        std::size_t distinguishedRow) {
  TableauView view{false, changedCells.size(), columns, {}, 0};
  const std::vector<std::size_t> slot = partialRows(changedCells, distinguishedRow, view);
  std::vector<std::uint32_t> shownRows;
  for (const RowView& row : view.shown) shownRows.push_back(static_cast<std::uint32_t>(row.row));
  walkShown(shownRows, [&](std::uint32_t row, std::uint32_t k, Symbol a, Symbol b) {
    if (slot[row] == SIZE_MAX) return;
    RowView& shown = view.shown[slot[row]];
    if (b == shown.others) return;
    shown.entries.emplace_back(layout.positionOf(k), b);
    if (a != b) shown.changed.push_back(layout.positionOf(k));
  });
  // A walk in the order of the shown columns gives each row's cells in order; a walk by
  // tableau column leaves them to be sorted.
  for (RowView& row : view.shown) {
    sortUnlessSorted(row.entries);
    sortUnlessSorted(row.changed);
  }
  return view;
}

}  // namespace

bool shownInFull(std::size_t rows, std::size_t columns) {
  // rows x columns, without overflow.
  return columns == 0 || rows <= kFullTableauCells / columns;
}

TableauView startView(const Tableau& start, const TableauLayout& layout) {
  if (shownInFull(start.rowCount(), start.columnCount())) return fullView(start, start, layout);
  return TableauView{false, start.rowCount(), start.columnCount(), {}, 0};
}

TableauView chasedView(const Tableau& start, const Tableau& chased, const TableauLayout& layout,
                       std::size_t distinguishedRow) {
  if (shownInFull(chased.rowCount(), chased.columnCount())) {
    return fullView(start, chased, layout);
  }
  const auto walk = [&](auto visit) {
    forEachStoredCellOfEither(start, chased,
                              [&](std::uint32_t row, std::uint32_t k, Symbol a, Symbol b) {
                                visit(row, k, a, b);
                                return true;
                              });
  };
  std::vector<std::uint32_t> changedCells(chased.rowCount(), 0);
  walk([&](std::uint32_t row, std::uint32_t, Symbol a, Symbol b) { changedCells[row] += a != b; });
  const auto walkShown = [&](const std::vector<std::uint32_t>&, auto visit) { walk(visit); };
  return partialView(chased.columnCount(), changedCells, walkShown, layout, distinguishedRow);
}

TableauView chasedView(const Tableau& start, FinishedChase& chased, const TableauLayout& layout,
                       std::size_t distinguishedRow, std::vector<std::size_t>* aCounts) {
  if (shownInFull(start.rowCount(), start.columnCount())) {
    return fullView(start, chased.tableau(), layout);
  }
  // The counts come off the chase's classes; only the shown rows' cells are read.
  std::vector<std::uint32_t> changedCells;
  chased.countByRow(changedCells, aCounts);
  // The chased tableau stores every cell that `start` stores, in ascending rows, so one pass
  // over the start's cells of a column finds each one's symbol there.
  std::vector<StoredCell> chasedCells;
  const auto walkColumn = [&](std::uint32_t k, auto visit) {
    chased.storedCellsOf(k, chasedCells);
    const std::span<const StoredCell> startCells = start.storedCells(k);
    std::size_t at = 0;
    for (const StoredCell& cell : chasedCells) {
      while (at < startCells.size() && startCells[at].row < cell.row) ++at;
      const bool stored = at < startCells.size() && startCells[at].row == cell.row;
      visit(cell.row, k, stored ? startCells[at].symbol : Tableau::rowSymbol(cell.row),
            cell.symbol);
    }
  };
  // The shown rows looked up one by one in a column that holds more cells than there are
  // of them: the walk costs the shown rows, not the chased cells, on a large chase. A cell
  // that the chased tableau does not store holds its row's symbol.
  const auto walkShown = [&](const std::vector<std::uint32_t>& rows, auto visit) {
    for (std::uint32_t p = 0; p < start.columnCount(); ++p) {
      const std::uint32_t k = layout.columnAt(p);
      if (chased.storedCellCount(k) <= rows.size()) {
        walkColumn(k, visit);
        continue;
      }
      Symbol now = 0;
      for (const std::uint32_t row : rows) {
        if (chased.storedCell(row, k, now)) visit(row, k, start.cell(row, k), now);
      }
    }
  };
  return partialView(start.columnCount(), changedCells, walkShown, layout, distinguishedRow);
}

StepReplay::StepReplay(const Tableau& start)
    : rows_(start.rowCount()),
      columns_(start.columnCount()),
      cells_(rows_ * columns_),
      lastStep_(rows_ * columns_, SIZE_MAX) {
  for (std::size_t i = 0; i < rows_; ++i) {
    for (std::size_t k = 0; k < columns_; ++k) cells_[i * columns_ + k] = start.cell(i, k);
  }
}

void StepReplay::apply(std::size_t position, const RecordedStep& step) {
  changed_.clear();
  const Symbol a = cells_[step.row * columns_ + step.column];
  const Symbol b = cells_[step.otherRow * columns_ + step.column];
  for (std::size_t i = 0; i < rows_; ++i) {
    const std::size_t cell = i * columns_ + step.column;
    if (a == b || cells_[cell] != std::max(a, b)) continue;
    cells_[cell] = std::min(a, b);
    lastStep_[cell] = position;
    changed_.push_back(cell);
  }
}

TableauView StepReplay::view(const TableauLayout& layout) const {
  TableauView view{true, rows_, columns_, {}, 0};
  for (std::size_t i = 0; i < rows_; ++i) {
    RowView row;
    row.row = i;
    for (std::uint32_t p = 0; p < columns_; ++p) {
      const std::size_t cell = i * columns_ + layout.columnAt(p);
      row.cells.push_back(cells_[cell]);
      if (std::find(changed_.begin(), changed_.end(), cell) != changed_.end()) {
        row.changed.push_back(p);
      }
    }
    row.changedCells = row.changed.size();
    view.changedRows += !row.changed.empty();
    view.shown.push_back(std::move(row));
  }
  return view;
}

void StepReplay::markLastSteps(TableauView& view, const TableauLayout& layout) const {
  for (RowView& row : view.shown) {
    row.changedAt.clear();
    for (const std::uint32_t p : row.changed) {
      row.changedAt.push_back(lastStep_[row.row * columns_ + layout.columnAt(p)]);
    }
  }
}

StepWalk::StepWalk(const StepsView& steps, const TableauLayout& layout)
    : steps_(steps), layout_(layout) {
  if (steps.start != nullptr) replay_.emplace_back(*steps.start);
}

bool StepWalk::next() {
  position_ = position_ == SIZE_MAX ? 0 : position_ + 1;
  if (position_ >= steps_.shown()) return false;
  const std::vector<std::size_t>& proof = steps_.proof;
  while (proofIndex_ < proof.size() && proof[proofIndex_] < position_) ++proofIndex_;
  inProof_ = proofIndex_ < proof.size() && proof[proofIndex_] == position_;
  passBegun_ = 0;
  if (steps_.order == StepOrder::kPasses) {
    while (nextPass_ < steps_.passStarts.size() && steps_.passStarts[nextPass_] <= position_) {
      passBegun_ = ++nextPass_;
    }
  }
  if (!replay_.empty()) {
    replay_.front().apply(position_, step());
    after_ = replay_.front().view(layout_);
  }
  return true;
}
