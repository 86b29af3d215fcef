// The chase pass by pass as the plain chase takes it (reference_chase.h),
// with each step written down: for each dependency in list order, every
// pair (i, k) with i <= k that agrees on its lhs, and for each pair the rhs
// columns in their written order; a step wherever the two cells differ. It
// is the oracle of the explanation's passes order, kept as plain as the
// plain chase and beside it, which it leaves as it is.

#ifndef LOSSLESS_JOIN_REFERENCE_PASSES_H_
#define LOSSLESS_JOIN_REFERENCE_PASSES_H_

#include <cstddef>
#include <vector>

#include "core/schema_types.h"
#include "reference_chase.h"

struct ReferenceStep {
  std::size_t dependency;
  std::size_t row;  // i, then k: i < k
  std::size_t otherRow;
  std::size_t column;
  Symbol replaced;  // the larger of the two symbols, now `by` throughout the column
  Symbol by;
  std::size_t cellsChanged;

  bool operator==(const ReferenceStep&) const = default;
};

struct ReferencePasses {
  std::vector<ReferenceStep> steps;
  std::vector<std::size_t> passStarts;  // each pass's first step; the last pass changed nothing
};

/// The steps of the plain chase of `rows`, brought to its fixpoint, pass by pass.
ReferencePasses referencePassSteps(SymbolMatrix& rows, const DependencyList& dependencies,
                                   const AttributeList& attributes);

#endif  // LOSSLESS_JOIN_REFERENCE_PASSES_H_
