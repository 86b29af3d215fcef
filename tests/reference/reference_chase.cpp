// The plain chase. Each column is looked up afresh every time it is needed;
// the working matrix is compared with the pass's snapshot after every pass.

#include "reference_chase.h"

#include "core/chase.h"

namespace {

// Brings a symbol matrix to its fixpoint in repeated passes. referenceChase gives each dependency
// in turn to referenceApplyDependency, which hands the row pairs that agree on the lhs to
// referenceEquateRhsColumns; they share one working matrix. Names become columns through columnOf,
// which takes an index equal to the list's size as "not found" and ends the process.
std::size_t columnOf(const AttributeList& attributes, const AttributeName& name) {
  const std::ptrdiff_t column = findAttributeIndex(attributes, name);
  if (static_cast<std::size_t>(column) == attributes.size()) exitWithUnknownNameError();
  return static_cast<std::size_t>(column);
}

}  // namespace

int referenceChase(SymbolMatrix& rows, const DependencyList& dependencies,
                   const AttributeList& attributes) {
  SymbolMatrix working = rows;
  int passes = 0;
  do {
    // The loop ends once a pass leaves `working` equal to this copy, so `rows` then already holds
    // the result.
    rows = working;  // the pass's snapshot
    ++passes;
    for (const FunctionalDependency& dependency : dependencies) {
      referenceApplyDependency(dependency, working, attributes);
    }
  } while (working != rows);
  // The pass that changed nothing counts too: a matrix already at its fixpoint gives 1.
  return passes;
}

void referenceApplyDependency(const FunctionalDependency& dependency, SymbolMatrix& working,
                              const AttributeList& attributes) {
  const std::size_t n = working.size();
  // Written as `i + 1 < n` because `n - 1` would wrap round for a matrix without rows.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t k = i; k < n; ++k) {
      bool agree = true;
      for (const AttributeName& name : dependency.lhs) {
        const std::size_t c = columnOf(attributes, name);
        if (working[k][c] != working[i][c]) {
          agree = false;
          break;
        }
      }
      if (agree) referenceEquateRhsColumns(i, k, working, dependency.rhs, attributes);
    }
  }
}

void referenceEquateRhsColumns(std::size_t i, std::size_t k, SymbolMatrix& working,
                               const std::vector<AttributeName>& rhs,
                               const AttributeList& attributes) {
  for (const AttributeName& name : rhs) {
    const std::size_t c = columnOf(attributes, name);
    // Copied by value, since the walk below overwrites the cells that they come from.
    const Symbol a = working[i][c];
    const Symbol b = working[k][c];
    const Symbol smaller = a < b ? a : b;
    const Symbol larger = a < b ? b : a;
    for (std::vector<Symbol>& row : working) {
      if (row[c] == larger) row[c] = smaller;
    }
  }
}

SymbolMatrix toMatrix(const Tableau& tableau) {
  SymbolMatrix rows(tableau.rowCount(), std::vector<Symbol>(tableau.columnCount()));
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    for (std::size_t k = 0; k < tableau.columnCount(); ++k) rows[i][k] = tableau.cell(i, k);
  }
  return rows;
}
