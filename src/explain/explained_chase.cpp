// The orders and the stop. The fast order is the tool's chase itself; for a
// stop its steps are replayed up to the first all-0 row. The passes order
// falls back to the fast one when it would exceed its budget, with a forest
// of its own, so that no step of the attempt remains.

#include "explain/explained_chase.h"

#include <algorithm>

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
  const std::size_t steps = result.forest->steps().size();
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

// The tool's chase, recorded. For the stop, its steps are then replayed up to the first one
// after which a row is all 0, and the forest keeps those alone: the chase cannot be stopped
// from outside, and replaying after it costs nothing when no row becomes all 0, which a
// lossy fixpoint shows as long as no 0 can be replaced.
void chaseFast(ExplainedChase& result, const Tableau& start, const DependencyList& dependencies,
               const AttributeList& attributes, const NameIndex& index, StopRule stop) {
  result.chased = start;
  ChaseRecorder recorder(*result.forest);
  chaseToFixpoint(result.chased, dependencies, attributes, index, &recorder);
  const bool lossy = firstDistinguishedRow(result.chased) == result.chased.rowCount();
  if (stop == StopRule::kFixpoint || (lossy && !holdsNegativeSymbols(start))) return;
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
  result.forest = std::make_unique<ProofForest>(start, dependencies, attributes, index);
  for (const RecordedStep& step : prefix) result.forest->add(step);
  result.stopped = true;
  result.chased = classes.tableau();
  proveAtStop(result, classes.rowsMadeAllZero());
}

std::vector<std::uint32_t> allZeroRows(const Tableau& tableau) {
  std::vector<std::uint32_t> rows;
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    if (tableau.zeroCount(i) == tableau.columnCount())
      rows.push_back(static_cast<std::uint32_t>(i));
  }
  return rows;
}

}  // namespace

ExplainedChase explainChase(const Tableau& start, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index,
                            const ChaseOptions& options) {
  ExplainedChase result;
  result.forest = std::make_unique<ProofForest>(start, dependencies, attributes, index);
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
      result.forest = std::make_unique<ProofForest>(start, dependencies, attributes, index);
    }
  }
  if (result.order == StepOrder::kFast) {
    chaseFast(result, start, dependencies, attributes, index, options.stop);
  }
  if (!result.stopped) {
    result.proofRow = firstDistinguishedRow(result.chased);
    result.lossless = result.proofRow < result.chased.rowCount();
    if (result.lossless) result.proofSteps = result.forest->explainRow(result.proofRow);
  }
  return result;
}
