// The plain chase's loops, as in reference_chase.cpp, with a record of each
// equate that changes a cell.

#include "reference_passes.h"

namespace {

// Repeats the chase while recording a ReferenceStep for each equate that changes cells.
// referencePassSteps runs the passes, applyDependency changes the matrix and appends to the shared
// step list, and agree compares two rows on the lhs. The names in the dependencies must all occur
// in `attributes`.
std::size_t columnOf(const AttributeList& attributes, const AttributeName& name) {
  return static_cast<std::size_t>(findAttributeIndex(attributes, name));
}

bool agree(const SymbolMatrix& rows, std::size_t i, std::size_t k,
           const FunctionalDependency& dependency, const AttributeList& attributes) {
  for (const AttributeName& name : dependency.lhs) {
    const std::size_t c = columnOf(attributes, name);
    if (rows[i][c] != rows[k][c]) return false;
  }
  return true;
}

// Every pair of one dependency in order, as referenceApplyDependency takes them.
void applyDependency(std::size_t d, const FunctionalDependency& dependency, SymbolMatrix& rows,
                     const AttributeList& attributes, std::vector<ReferenceStep>& steps) {
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t k = i; k < n; ++k) {
      if (!agree(rows, i, k, dependency, attributes)) continue;
      for (const AttributeName& name : dependency.rhs) {
        const std::size_t c = columnOf(attributes, name);
        const Symbol a = rows[i][c];
        const Symbol b = rows[k][c];
        // A pair (i, i) always drops out here, which is why a recorded step has i < k.
        if (a == b) continue;
        // Cells 3 and 1 give replaced = 3 and by = 1; the final 0 is cellsChanged, counted up in
        // the walk below.
        ReferenceStep step{d, i, k, c, a < b ? b : a, a < b ? a : b, 0};
        for (std::vector<Symbol>& row : rows) {
          if (row[c] != step.replaced) continue;
          row[c] = step.by;
          ++step.cellsChanged;
        }
        steps.push_back(step);
      }
    }
  }
}

}  // namespace

ReferencePasses referencePassSteps(SymbolMatrix& rows, const DependencyList& dependencies,
                                   const AttributeList& attributes) {
  ReferencePasses passes;
  std::size_t before;
  do {
    // A step is recorded exactly when a cell changes, so an unchanged step count marks the
    // fixpoint without a snapshot. A matrix already there gives passStarts = {0} and no steps.
    before = passes.steps.size();
    passes.passStarts.push_back(before);
    for (std::size_t d = 0; d < dependencies.size(); ++d) {
      applyDependency(d, dependencies[d], rows, attributes, passes.steps);
    }
  } while (passes.steps.size() != before);
  return passes;
}
