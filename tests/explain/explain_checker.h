// A checker of recorded chases that does not rely on the tool's chase: it
// replays the steps on a plain matrix and compares with the step-by-step
// reference chase. Used by the tests and by the fuzz_chase target.

#ifndef LOSSLESS_JOIN_EXPLAIN_CHECKER_H_
#define LOSSLESS_JOIN_EXPLAIN_CHECKER_H_

#include <string>

#include "core/schema_types.h"
#include "explain/proof_forest.h"
#include "reference_chase.h"

/// What is wrong with `record` as the chase of `start`, or "" when nothing is:
/// - replayed in order on the plain matrix, every step is justified when it is taken (its
///   column is in the dependency's rhs, its two rows agree on every lhs column, the column
///   holds the two symbols named there and as many cells as counted hold the larger one),
///   and after the last one the matrix is the reference chase's fixpoint, as is
///   `record.chased`;
/// - the verdict is the reference's;
/// - lossy: no two final rows agree on a dependency's lhs and differ on its rhs, and no
///   row is all 0;
/// - lossless: the proof's steps alone, in their order, each taken as "equate the two
///   rows' cells in its column" and justified at its moment, make the proof row all 0.
std::string checkChaseRecord(const SymbolMatrix& start, const DependencyList& dependencies,
                             const AttributeList& attributes, const ChaseRecord& record);

#endif  // LOSSLESS_JOIN_EXPLAIN_CHECKER_H_
