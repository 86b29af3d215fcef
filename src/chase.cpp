// The chase, step by step: whole passes over the dependency list, every
// pair of rows per dependency, a walk down the column per equate.

#include "chase.h"

#include <cstdlib>
#include <iostream>

namespace {

// The column of `name`; a name without one ends the process with "error".
std::size_t columnOrExit(const AttributeList& attributes, const AttributeName& name) {
  const std::ptrdiff_t column = findAttributeIndex(attributes, name);
  if (static_cast<std::size_t>(column) == attributes.size()) {
    std::cout << "error" << std::endl;
    std::exit(-1);
  }
  return static_cast<std::size_t>(column);
}

}  // namespace

void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes) {
  Tableau working = tableau;
  do {
    tableau = working;  // the pass's snapshot
    for (const FunctionalDependency& dependency : dependencies) {
      applyDependency(dependency, working, attributes);
    }
  } while (!(working == tableau));
}

void applyDependency(const FunctionalDependency& dependency, Tableau& working,
                     const AttributeList& attributes) {
  const std::size_t n = working.rowCount();
  if (n < 2) return;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t k = i; k < n; ++k) {
      bool agree = true;
      for (const AttributeName& name : dependency.lhs) {
        const std::size_t column = columnOrExit(attributes, name);
        if (working.cell(i, column) != working.cell(k, column)) {
          agree = false;
          break;
        }
      }
      if (agree) equateRhsColumns(i, k, working, dependency.rhs, attributes);
    }
  }
}

void equateRhsColumns(std::size_t i, std::size_t k, Tableau& working,
                      const std::vector<AttributeName>& rhs, const AttributeList& attributes) {
  for (const AttributeName& name : rhs) {
    const std::size_t column = columnOrExit(attributes, name);
    const Symbol a = working.cell(i, column);
    const Symbol b = working.cell(k, column);
    if (a == b) continue;
    const Symbol smaller = a < b ? a : b;
    const Symbol larger = a < b ? b : a;
    for (std::size_t row = 0; row < working.rowCount(); ++row) {
      if (working.cell(row, column) == larger) working.setCell(row, column, smaller);
    }
  }
}
