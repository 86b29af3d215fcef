// The driver: builds the starting tableau as the tool does, tells the writer
// of it, chases with a recorder that passes each step on as it is taken,
// then builds the view of the final tableau and the verdict with its proof.

#include "explain/explain.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "core/chase.h"
#include "core/name_index.h"
#include "explain/writers.h"

namespace {

bool shownInFull(const Tableau& tableau) {
  // rows x columns, without overflow.
  return tableau.columnCount() == 0 ||
         tableau.rowCount() <= kFullTableauCells / tableau.columnCount();
}

TableauView fullView(const Tableau& start, const Tableau& chased) {
  TableauView view{true, chased.rowCount(), chased.columnCount(), {}, 0};
  for (std::size_t i = 0; i < chased.rowCount(); ++i) {
    RowView row;
    row.row = i;
    for (std::uint32_t k = 0; k < chased.columnCount(); ++k) {
      row.cells.push_back(chased.cell(i, k));
      if (row.cells.back() != start.cell(i, k)) row.changed.push_back(k);
    }
    row.changedCells = row.changed.size();
    view.changedRows += !row.changed.empty();
    view.shown.push_back(std::move(row));
  }
  return view;
}

// Calls visit(row, column, symbol at the start, symbol now) for every cell
// that the chased tableau stores, which are all that either tableau stores,
// column by column and in ascending row order within each; read off the
// chase, without building the chased tableau.
template <typename Visit>
void forEachChasedCell(const Tableau& start, FinishedChase& chased, Visit visit) {
  std::uint32_t column = UINT32_MAX;
  std::span<const StoredCell> startCells;
  std::size_t at = 0;
  chased.forEachStoredCell([&](std::uint32_t row, std::uint32_t k, Symbol now) {
    if (k != column) {
      column = k;
      startCells = start.storedCells(k);
      at = 0;
    }
    while (at < startCells.size() && startCells[at].row < row) ++at;
    const bool stored = at < startCells.size() && startCells[at].row == row;
    visit(row, k, stored ? startCells[at].symbol : Tableau::rowSymbol(row), now);
  });
}

// The all-a row (`distinguishedRow`, or the row count for none) and the
// first changed rows, each by its cells that differ from the rest of it.
TableauView partialView(const Tableau& start, FinishedChase& chased, std::size_t distinguishedRow) {
  TableauView view{false, start.rowCount(), start.columnCount(), {}, 0};
  std::vector<std::uint32_t> changedCells(start.rowCount(), 0);
  forEachChasedCell(start, chased, [&](std::uint32_t row, std::uint32_t, Symbol a, Symbol b) {
    changedCells[row] += a != b;
  });
  std::vector<std::size_t> slot(start.rowCount(), SIZE_MAX);
  std::size_t changedShown = 0;
  for (std::size_t i = 0; i < start.rowCount(); ++i) {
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
  forEachChasedCell(start, chased, [&](std::uint32_t row, std::uint32_t k, Symbol a, Symbol b) {
    if (slot[row] == SIZE_MAX) return;
    RowView& shown = view.shown[slot[row]];
    if (b == shown.others) return;
    shown.entries.emplace_back(k, b);
    if (a != b) shown.changed.push_back(k);
  });
  return view;
}

// Whether some row can become all 0. A cell that does not start at 0 keeps
// its symbol in a column that no dependency's rhs names, and never becomes 0
// in a column where no cell starts at 0 (a step gives a cell the least symbol
// of two): a row with such a cell never holds only 0. Without a row free of
// them the verdict is lossy whatever the steps, and no proof is looked for.
bool someRowCanBecomeAllZero(const Tableau& start, const DependencyList& dependencies,
                             const NameIndex& index) {
  std::vector<bool> changeable(start.columnCount(), false);
  for (const FunctionalDependency& dependency : dependencies) {
    for (const AttributeName& name : dependency.rhs) {
      for (std::size_t k = index.first(name); k < start.columnCount(); k = index.next(k)) {
        changeable[k] = true;
      }
    }
  }
  // The columns where a cell that does not start at 0 stays so, and each
  // row's zeros among them.
  std::size_t blocking = 0;
  std::vector<std::size_t> zerosThere(start.rowCount(), 0);
  for (std::uint32_t k = 0; k < start.columnCount(); ++k) {
    const std::span<const StoredCell> cells = start.storedCells(k);
    const bool hasZero = std::any_of(cells.begin(), cells.end(), [](const StoredCell& cell) {
      return cell.symbol == kDistinguishedSymbol;
    });
    if (changeable[k] && hasZero) continue;
    ++blocking;
    for (const StoredCell& cell : cells)
      zerosThere[cell.row] += cell.symbol == kDistinguishedSymbol;
  }
  return std::find(zerosThere.begin(), zerosThere.end(), blocking) != zerosThere.end();
}

// Passes each step on with its position, as ChaseRecorder does, without
// recording it: for a chase whose verdict needs no proof.
class StepPasser : public ChaseObserver {
 public:
  explicit StepPasser(ChaseRecorder::StepHandler then) : then_(std::move(then)) {}
  void step(const ChaseStep& step) override {
    then_(count_++, RecordedStep{static_cast<std::uint32_t>(step.dependency),
                                 static_cast<std::uint32_t>(step.row),
                                 static_cast<std::uint32_t>(step.otherRow),
                                 static_cast<std::uint32_t>(step.column), step.replaced, step.by,
                                 static_cast<std::uint32_t>(step.cellsChanged)});
  }
  std::size_t count() const { return count_; }

 private:
  ChaseRecorder::StepHandler then_;
  std::size_t count_ = 0;
};

// The starting tableau in part: its size alone, as no row matters yet.
TableauView startView(const Tableau& start) {
  if (shownInFull(start)) return fullView(start, start);
  return TableauView{false, start.rowCount(), start.columnCount(), {}, 0};
}

}  // namespace

void writeExplanation(std::ostream& out, const ExplainedSchema& schema,
                      const ExplainOptions& options) {
  const NameIndex index(schema.attributes);
  const Tableau start = buildInitialTableau(schema.decomposition, schema.attributes, index);
  const std::unique_ptr<ExplanationWriter> writer =
      options.json ? jsonWriter(out, schema, options.maxSteps)
                   : markdownWriter(out, schema, options.maxSteps);
  writer->begin(startView(start));

  // The forest only where a proof may be needed: it takes far more than the chase.
  const ChaseRecorder::StepHandler show = [&](std::size_t position, const RecordedStep& step) {
    if (position < options.maxSteps) writer->step(position, step);
  };
  // Nor the steps' order where none is shown and no proof names one: the
  // chase then takes them in its own order, which leaves the same fixpoint
  // and the same number of steps.
  const bool provable = someRowCanBecomeAllZero(start, schema.dependencies, index);
  ProofForest forest(start, schema.dependencies, schema.attributes, index);
  ChaseRecorder recorder(forest, show);
  StepPasser passer(show);
  ChaseObserver* observer = &recorder;
  if (!provable) observer = options.maxSteps == 0 ? nullptr : &passer;
  FinishedChase chased(start, schema.dependencies, schema.attributes, index, observer);

  Verdict verdict;
  verdict.proofRow = chased.firstDistinguishedRow();
  verdict.lossless = verdict.proofRow < start.rowCount();
  if (verdict.lossless) verdict.proofSteps = forest.explainRow(verdict.proofRow);
  // A large tableau is read off the chase: built, it would take more than the chase.
  const TableauView chasedView = shownInFull(start) ? fullView(start, chased.tableau())
                                                    : partialView(start, chased, verdict.proofRow);
  writer->end(chased.steps(), chasedView, verdict, forest.steps());
}
