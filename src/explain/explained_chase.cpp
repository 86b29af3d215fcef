// The orders and the stop. The fast order is the tool's chase itself; at a
// stop its later steps still come but are not recorded. The passes order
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

// Records the steps up to the first one after which a row is all 0.
class FirstRowRecorder : public ChaseObserver {
 public:
  FirstRowRecorder(ProofForest& forest, TableauClasses& classes)
      : recorder_(forest), classes_(classes) {}

  void step(const ChaseStep& step) override {
    if (stopped_) return;
    recorder_.step(step);
    classes_.merge(static_cast<std::uint32_t>(step.column), static_cast<std::uint32_t>(step.row),
                   static_cast<std::uint32_t>(step.otherRow));
    stopped_ = !classes_.rowsMadeAllZero().empty();
  }
  bool stopped() const { return stopped_; }

 private:
  ChaseRecorder recorder_;
  TableauClasses& classes_;
  bool stopped_ = false;
};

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

void chaseFast(ExplainedChase& result, const Tableau& start, const DependencyList& dependencies,
               const AttributeList& attributes, const NameIndex& index, StopRule stop) {
  result.chased = start;
  if (stop == StopRule::kFixpoint) {
    ChaseRecorder recorder(*result.forest);
    chaseToFixpoint(result.chased, dependencies, attributes, index, &recorder);
    return;
  }
  TableauClasses classes(start);
  FirstRowRecorder recorder(*result.forest, classes);
  chaseToFixpoint(result.chased, dependencies, attributes, index, &recorder);
  if (!recorder.stopped()) return;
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
