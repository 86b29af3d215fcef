// The chase that an explanation tells: its steps in the order asked for
// (the fast worklist order, or passes), up to the fixpoint or to the first
// step after which a row is all 0, the tableau where it ended, the verdict
// and its proof. Every step is in a ProofForest, whose proof of a row takes
// only steps up to the one that made the row all 0.
//
// The proof: at the fixpoint, of the first all-0 row (the row that the
// tool's verdict rests on); at a stop, of the row, among those that the last
// step made all 0 (up to kStopProofCandidates of them, fewer when each proof
// would be costly), whose proof has the fewest steps, the first such row on a
// tie. With no step at all, the first all-0 row needs none.
//
// The forest records the steps only where some row can become all 0 (a proof
// may be asked for), whole only as many as the caller lists (all for the
// stop, which replays them); otherwise the steps are kept in a plain list,
// only as many as the caller lists, or merely counted.

#ifndef LOSSLESS_JOIN_EXPLAIN_EXPLAINED_CHASE_H_
#define LOSSLESS_JOIN_EXPLAIN_EXPLAINED_CHASE_H_

#include <cstddef>
#include <memory>
#include <vector>

#include "core/chase.h"
#include "core/name_index.h"
#include "core/schema_types.h"
#include "core/tableau.h"
#include "explain/explain_options.h"
#include "explain/proof_forest.h"

/// A stop tries the proofs of at most this many of the rows that became all 0.
constexpr std::size_t kStopProofCandidates = 64;

struct ChaseOptions {
  StepOrder order = StepOrder::kFast;
  StopRule stop = StopRule::kFixpoint;
  std::uint64_t passBudget;          // the passes order's work budget (kPassWorkBudget)
  std::size_t keepSteps = SIZE_MAX;  // the first steps kept whole
  bool keepFixpoint = false;  // the fast order's fixpoint kept as a FinishedChase, not copied out
  // The proof of a lossless fixpoint left to finishProof, so that the caller can let the
  // chase kept at its fixpoint go first: the chase and the forest's build never take memory
  // at once.
  bool proofLater = false;
};

struct ExplainedChase {
  std::unique_ptr<ProofForest> forest;  // where a proof may be needed, the steps taken, in order
  bool recorded = true;                 // the forest holds the steps; else keptSteps does
  std::vector<RecordedStep> keptSteps;  // without a forest's record: the first steps
  std::size_t stepCount = 0;            // the steps taken
  // With keepFixpoint in the fast order up to the fixpoint: the chase, read cell by cell, and
  // `chased` is left empty.
  std::unique_ptr<FinishedChase> fixpoint;
  StepOrder order = StepOrder::kFast;   // the order of the steps
  bool passesRefused = false;           // passes were asked for; the input is too large
  std::vector<std::size_t> passStarts;  // passes: each pass's first step (the last may have none)
  bool stopped = false;                 // stopped at the first all-0 row, before the fixpoint
  Tableau chased = Tableau::withRowSymbols(0, 0);  // after the last step
  bool lossless = false;
  std::size_t proofRow = 0;
  std::vector<std::size_t> proofSteps;  // positions, ascending
  bool proofPending = false;            // with proofLater: the proof is for finishProof to find
  std::size_t allZeroRows = 0;          // at a stop: the rows all 0 after the last step
  std::size_t candidatesTried = 0;      // at a stop: the rows whose proofs were compared

  /// The steps held: the first keepSteps, or all of them.
  const std::vector<RecordedStep>& steps() const { return recorded ? forest->steps() : keptSteps; }
};

/// Chases `start` (which must outlive the result) as `options` say; `index` indexes `attributes`.
ExplainedChase explainChase(const Tableau& start, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index,
                            const ChaseOptions& options);
/// The same, with the dependencies' sides given by columns of `start` (`sides` need not
/// outlive the call): the fast order, the forest and the stop read them; the passes order
/// reads `dependencies` by name.
ExplainedChase explainChase(const Tableau& start, const DependencySides& sides,
                            const DependencyList& dependencies, const AttributeList& attributes,
                            const NameIndex& index, const ChaseOptions& options);

/// Finds the proof that explainChase left pending (ChaseOptions::proofLater), if any.
void finishProof(ExplainedChase& chase);

#endif  // LOSSLESS_JOIN_EXPLAIN_EXPLAINED_CHASE_H_
