// A checker of recorded chases that does not rely on the tool's chase: it
// replays the steps on a plain matrix and compares with the step-by-step
// reference chase and its record of passes. Used by the tests and by the
// fuzz_chase target. A chase comes to it as told: from a record of the tool
// (toldChaseOf) or read back from an explanation's JSON (explanation_json.h).

#ifndef LOSSLESS_JOIN_EXPLAIN_CHECKER_H_
#define LOSSLESS_JOIN_EXPLAIN_CHECKER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "core/schema_types.h"
#include "explain/explain_options.h"
#include "explain/explained_chase.h"
#include "explain/proof_forest.h"
#include "reference_chase.h"

/// A chase as an explanation tells it, in tableau columns and numeric symbols.
struct ToldChase {
  std::vector<RecordedStep> steps;
  StepOrder order = StepOrder::kFast;   // the order of the steps
  std::vector<std::size_t> passStarts;  // in passes: each pass's first step
  bool stopped = false;                 // stopped after the last step (or at the start)
  SymbolMatrix chased;                  // the tableau after the last step
  bool lossless = false;
  std::size_t proofRow = 0;
  std::vector<std::size_t> proofSteps;  // positions, ascending
};

/// The chase of a record.
ToldChase toldChaseOf(const ChaseRecord& record);
ToldChase toldChaseOf(const ExplainedChase& chase);

/// What is wrong with `told` as the chase of `start` with the stop `stop`, or "" when nothing:
/// - replayed in order on the plain matrix, every step is justified when it is taken (its
///   column is in the dependency's rhs, its two rows agree on every lhs column, the column
///   holds the two symbols named there and as many cells as counted hold the larger one),
///   and `chased` is the matrix after the last one;
/// - in passes: the steps and the passes are those of the plain chase taken pass by pass
///   (referencePassSteps), all of them or, at a stop, as many as were taken;
/// - to the fixpoint: the matrix is the reference chase's fixpoint and the verdict the
///   reference's; lossy: no two final rows agree on a dependency's lhs and differ on its rhs,
///   and no row is all 0; lossless: the proof row is the first all-0 row;
/// - at a stop (only with StopRule::kFirstRow): no row was all 0 before the last step (before
///   any when there is none), the proof row is all 0 after it, and the verdict is lossless;
/// - lossless: the proof's steps alone, in their order, each taken as "equate the two rows'
///   cells in its column" and justified at its moment, make the proof row all 0.
std::string checkToldChase(const SymbolMatrix& start, const DependencyList& dependencies,
                           const AttributeList& attributes, StopRule stop, const ToldChase& told);

/// checkToldChase of the record of the tool's fast chase to its fixpoint.
std::string checkChaseRecord(const SymbolMatrix& start, const DependencyList& dependencies,
                             const AttributeList& attributes, const ChaseRecord& record);

#endif  // LOSSLESS_JOIN_EXPLAIN_CHECKER_H_
