// The plain chase. Each column is looked up afresh every time it is needed;
// the working matrix is compared with the pass's snapshot after every pass.

#include "reference_chase.h"

#include <cstdlib>
#include <iostream>

namespace {

// Runs the chase on a plain matrix and converts between matrix and Tableau. referenceChase repeats
// passes of apply over the dependencies, and apply calls equate for each row pair that agrees on
// the lhs. Both resolve names through columnOf, which ends the process at an unknown name, so its
// callers can use the index unchecked.
std::size_t columnOf(const AttributeList& attributes, const AttributeName& name) {
  std::size_t k = 0;
  while (k < attributes.size() && attributes[k] != name) ++k;
  if (k == attributes.size()) {
    std::cout << "error" << std::endl;
    std::exit(-1);
  }
  return k;
}

void equate(std::size_t i, std::size_t k, SymbolMatrix& rows, const std::vector<AttributeName>& rhs,
            const AttributeList& attributes) {
  for (const AttributeName& name : rhs) {
    const std::size_t c = columnOf(attributes, name);
    const Symbol a = rows[i][c];
    const Symbol b = rows[k][c];
    const Symbol smaller = a < b ? a : b;
    const Symbol larger = a < b ? b : a;
    // The walk covers the whole column, not just rows i and k, so that other rows holding the
    // larger symbol stay equal to them.
    for (std::vector<Symbol>& row : rows) {
      if (row[c] == larger) row[c] = smaller;
    }
  }
}

void apply(const FunctionalDependency& dependency, SymbolMatrix& rows,
           const AttributeList& attributes) {
  const std::size_t n = rows.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t k = i; k < n; ++k) {
      bool agree = true;
      // With an empty lhs nothing can differ, so every pair counts as agreeing.
      for (const AttributeName& name : dependency.lhs) {
        const std::size_t c = columnOf(attributes, name);
        if (rows[k][c] != rows[i][c]) {
          agree = false;
          break;
        }
      }
      if (agree) equate(i, k, rows, dependency.rhs, attributes);
    }
  }
}

}  // namespace

void referenceChase(SymbolMatrix& rows, const DependencyList& dependencies,
                    const AttributeList& attributes) {
  SymbolMatrix working = rows;
  do {
    // Taken before the pass, this copy shows afterwards whether anything changed; when nothing
    // did, it is also the caller's result.
    rows = working;
    for (const FunctionalDependency& dependency : dependencies)
      apply(dependency, working, attributes);
  } while (working != rows);
}

SymbolMatrix toMatrix(const Tableau& tableau) {
  SymbolMatrix rows(tableau.rowCount(), std::vector<Symbol>(tableau.columnCount()));
  for (std::size_t i = 0; i < tableau.rowCount(); ++i) {
    for (std::size_t k = 0; k < tableau.columnCount(); ++k) rows[i][k] = tableau.cell(i, k);
  }
  return rows;
}

// The width is passed separately because a matrix without rows cannot tell it.
Tableau fromMatrix(const SymbolMatrix& rows, std::size_t columns) { return Tableau(columns, rows); }
