// Whether a decomposition preserves the dependencies: every dependency
// X->Y is implied by the union of the dependencies' projections onto the
// components. Found by the polynomial closure-by-components algorithm,
// without enumerating subsets: Z starts as X and grows by
// (Z n Ri)+ n Ri for each component Ri until nothing changes; X->Y is
// implied exactly when Y is inside Z. Z depends on X alone, so one walk
// serves every dependency with that lhs. A dependency whose names all lie
// in one component, or whose rhs is inside its lhs, is implied at once.
//
// The result never changes the lossless-join verdict. The work is counted
// (columns and dependencies touched); a schema whose estimate is past
// kPreservationWork is skipped before it starts, and a walk that runs past
// the budget stops: both say so, with the sizes.

#ifndef LOSSLESS_JOIN_EXPLAIN_PRESERVATION_H_
#define LOSSLESS_JOIN_EXPLAIN_PRESERVATION_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "explain/column_schema.h"

/// The work (columns and dependencies touched) that the check may take: about a second.
constexpr std::uint64_t kPreservationWork = 200'000'000;

/// A dependency that the projections do not imply, and the rhs columns that Z lacks.
struct LostDependency {
  std::size_t dependency = 0;
  ColumnSet missing;
};

enum class PreservationOutcome {
  kChecked,         // every dependency was decided
  kSkipped,         // not started: `estimatedWork` is past the budget
  kStoppedAtBudget  // started, and the work ran past the budget
};

/// The outcome's word in the JSON document: "checked", "skipped" or "stopped".
const char* outcomeText(PreservationOutcome outcome);

struct Preservation {
  PreservationOutcome outcome = PreservationOutcome::kChecked;
  std::vector<LostDependency> notImplied;  // ascending by dependency; complete when checked
  // The sizes that the estimate and the budget are made of.
  std::size_t dependencies = 0;
  std::size_t components = 0;
  std::size_t columns = 0;
  std::size_t componentNames = 0;   // S, the sum of the components' sizes
  std::size_t leftSides = 0;        // distinct left sides to follow past the quick checks
  std::uint64_t estimatedWork = 0;  // leftSides x S: one pass over the components each
  std::uint64_t work = 0;           // spent
  std::uint64_t budget = kPreservationWork;

  bool preserved() const { return outcome == PreservationOutcome::kChecked && notImplied.empty(); }
};

/// Checks whether the decomposition of `schema` preserves its dependencies.
Preservation dependencyPreservation(const ColumnSchema& schema,
                                    std::uint64_t budget = kPreservationWork);

#endif  // LOSSLESS_JOIN_EXPLAIN_PRESERVATION_H_
