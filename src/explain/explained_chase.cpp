// The orders and the stop. The fast order is the tool's chase itself; for a
// stop its steps are replayed up to the first all-0 row. The passes order
// falls back to the fast one when it would exceed its budget, with a forest
// of its own, so that no step of the attempt remains.

#include "explain/explained_chase.h"

#include <algorithm>
#include <span>

#include "core/chase.h"
#include "explain/pass_chase.h"
#include "explain/tableau_classes.h"

namespace {

// The work of comparing proofs at a stop, in steps per proof tried: each proof resets arrays
// as long as the forest.
constexpr std::size_t kStopProofWork = std::size_t{1} << 26;

// The proof at a stop: the fewest steps among the first candidates, the first row on a tie.
void proveAtStop(ExplainedChase& result, const std::vector<std::uint32_t>& rows) {
  result.allZeroRows = rows.size();
  const std::size_t steps = result.forest->stepCount();
  const std::size_t affordable = std::max<std::size_t>(1, kStopProofWork / (steps + 1));
  result.candidatesTried = std::min({rows.size(), kStopProofCandidates, affordable});
  for (std::size_t c = 0; c < result.candidatesTried; ++c) {
    std::vector<std::size_t> proof = result.forest->explainRow(rows[c]);
    if (c == 0 || proof.size() < result.proofSteps.size()) {
      result.proofRow = rows[c];
      result.proofSteps = std::move(proof);
    }
  }
  result.lossless = true;
}

// The chase in passes into `result`; false when it was given up.
bool chasePasses(ExplainedChase& result, const Tableau& start, const DependencyList& dependencies,
                 const AttributeList& attributes, const NameIndex& index,
                 const ChaseOptions& options) {
  TableauClasses classes(start);
  const PassRecord passes = chaseInPasses(start, dependencies, attributes, index, options.stop,
                                          options.passBudget, *result.forest, classes);
  if (!passes.completed) return false;
  result.passStarts = passes.passStarts;
  result.stopped = passes.stopped;
  result.chased = classes.tableau();
  if (result.stopped) proveAtStop(result, classes.rowsMadeAllZero());
  return true;
}

// True when a 0 of `tableau` can be replaced: only by a symbol below 0.
bool holdsNegativeSymbols(const Tableau& tableau) {
  for (std::size_t k = 0; k < tableau.columnCount(); ++k) {
    for (const StoredCell& cell : tableau.storedCells(k)) {
      if (cell.symbol < 0) return true;
    }
  }
  return false;
}

// Whether some row can become all 0. A cell that does not start at 0 keeps
// its symbol in a column that no dependency's rhs names, and never becomes 0
// in a column where no cell starts at 0 (a step gives a cell the least symbol
// of two): a row with such a cell never holds only 0, at no step. Without a
// row free of them the verdict is lossy whatever the steps, the stop never
// comes, and no proof is looked for.
bool someRowCanBecomeAllZero(const Tableau& start, const DependencySides& sides) {
  std::vector<bool> changeable(start.columnCount(), false);
  for (const std::span<const std::uint32_t> rhs : sides.rhs) {
    for (const std::uint32_t k : rhs) changeable[k] = true;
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

// Keeps the first `keep` steps in a plain list, as ChaseRecorder would give them, without
// the forest's record: for a chase whose verdict needs no proof.
class StepKeeper : public ChaseObserver {
 public:
  StepKeeper(std::vector<RecordedStep>& kept, std::size_t keep) : kept_(kept), keep_(keep) {}
  void step(const ChaseStep& step) override {
    if (kept_.size() >= keep_) return;
    kept_.push_back(RecordedStep{
        static_cast<std::uint32_t>(step.dependency), static_cast<std::uint32_t>(step.row),
        static_cast<std::uint32_t>(step.otherRow), static_cast<std::uint32_t>(step.column),
        step.replaced, step.by, static_cast<std::uint32_t>(step.cellsChanged)});
  }

 private:
  std::vector<RecordedStep>& kept_;
  std::size_t keep_;
};

// For the stop: the recorded steps replayed up to the first one after which a row is all 0,
// and the forest keeps those alone. The chase cannot be stopped from outside.
void stopAfterChase(ExplainedChase& result, const Tableau& start, const DependencySides& sides,
                    std::size_t keepSteps) {
  TableauClasses classes(start);
  const std::vector<RecordedStep>& steps = result.forest->steps();
  std::size_t taken = 0;
  while (taken < steps.size() && classes.rowsMadeAllZero().empty()) {
    const RecordedStep& step = steps[taken++];
    classes.merge(step.column, step.row, step.otherRow);
  }
  if (classes.rowsMadeAllZero().empty()) return;
  std::vector<RecordedStep> prefix(steps.begin(),
                                   steps.begin() + static_cast<std::ptrdiff_t>(taken));
  result.forest.reset();
  result.forest = std::make_unique<ProofForest>(start, sides, keepSteps);
  for (const RecordedStep& step : prefix) result.forest->add(step);
  result.stepCount = prefix.size();
  result.fixpoint.reset();
  result.stopped = true;
  result.chased = classes.tableau();
  proveAtStop(result, classes.rowsMadeAllZero());
}

// The tool's chase: recorded in the forest where some row can become all 0, else its first
// steps kept (none asked for: the chase is not told of its steps at all and takes them in its
// own order, which leaves the same fixpoint and the same number of steps). For the stop its
// steps are then replayed, which costs nothing when no row becomes all 0, as a lossy fixpoint
// shows as long as no 0 can be replaced.
void chaseFast(ExplainedChase& result, const Tableau& start, const DependencySides& sides,
               const ChaseOptions& options) {
  result.recorded = someRowCanBecomeAllZero(start, sides);
  ChaseRecorder recorder(*result.forest);
  StepKeeper keeper(result.keptSteps, options.keepSteps);
  ChaseObserver* observer = &recorder;
  if (!result.recorded) observer = options.keepSteps == 0 ? nullptr : &keeper;
  result.fixpoint = std::make_unique<FinishedChase>(start, sides, observer);
  // Without a row that can become all 0 no proof is asked for: the forest's arrays go back.
  if (!result.recorded) result.forest.reset();
  result.stepCount = result.fixpoint->steps();
  result.proofRow = result.fixpoint->firstDistinguishedRow();
  const bool lossy = result.proofRow == start.rowCount();
  if (options.stop == StopRule::kFirstRow && result.recorded &&
      (!lossy || holdsNegativeSymbols(start))) {
    stopAfterChase(result, start, sides, options.keepSteps);
  }
  if (!result.stopped && !options.keepFixpoint) {
    result.chased = result.fixpoint->tableau();
    result.fixpoint.reset();
  }
}

std::vector<std::uint32_t> allZeroRows(const Tableau& tableau) {
  std::vector<std::uint32_t> rows;
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    if (tableau.zeroCount(i) == tableau.columnCount())
      rows.push_back(static_cast<std::uint32_t>(i));
  }
  return rows;
}

// The sides of `dependencies` by the columns of their names; a name without a column is left
// out, as no column of the tableau is its.
DependencySides sidesOfNames(const DependencyList& dependencies, const AttributeList& attributes,
                             const NameIndex& index) {
  std::vector<std::uint32_t> columns;
  std::vector<std::size_t> sizes;
  for (const FunctionalDependency& dependency : dependencies) {
    for (const Component* side : {&dependency.lhs, &dependency.rhs}) {
      const std::size_t before = columns.size();
      for (const AttributeName& name : *side) {
        const std::size_t column = index.first(name);
        if (column < attributes.size()) columns.push_back(static_cast<std::uint32_t>(column));
      }
      sizes.push_back(columns.size() - before);
    }
  }
  return sidesOf(std::move(columns), sizes);
}

}  // namespace

ExplainedChase explainChase(const Tableau& start, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index,
                            const ChaseOptions& options) {
  return explainChase(start, sidesOfNames(dependencies, attributes, index), dependencies,
                      attributes, index, options);
}

ExplainedChase explainChase(const Tableau& start, const DependencySides& sides,
                            const DependencyList& dependencies, const AttributeList& attributes,
                            const NameIndex& index, const ChaseOptions& options) {
  ExplainedChase result;
  // The stop replays every step of the fast order, whole.
  const std::size_t keep = options.stop == StopRule::kFirstRow ? SIZE_MAX : options.keepSteps;
  result.forest = std::make_unique<ProofForest>(start, sides, keep);
  if (options.stop == StopRule::kFirstRow && firstDistinguishedRow(start) < start.rowCount()) {
    result.order = options.order;
    result.stopped = true;
    result.chased = start;
    proveAtStop(result, allZeroRows(start));
    return result;
  }
  if (options.order == StepOrder::kPasses) {
    if (chasePasses(result, start, dependencies, attributes, index, options)) {
      result.order = StepOrder::kPasses;
    } else {
      result.passesRefused = true;
      result.forest = std::make_unique<ProofForest>(start, sides, keep);
    }
  }
  if (result.order == StepOrder::kFast) {
    chaseFast(result, start, sides, options);
  } else {
    result.stepCount = result.forest->stepCount();
  }
  if (!result.stopped) {
    if (result.order == StepOrder::kPasses) result.proofRow = firstDistinguishedRow(result.chased);
    result.lossless = result.proofRow < start.rowCount();
    result.proofPending = result.lossless;
    if (!options.proofLater) finishProof(result);
  }
  return result;
}

void finishProof(ExplainedChase& chase) {
  if (!chase.proofPending) return;
  chase.proofSteps = chase.forest->explainRow(chase.proofRow);
  chase.proofPending = false;
}
