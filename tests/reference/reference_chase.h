// The chase exactly as it is defined, step by step, on a plain matrix of
// symbols: whole passes over the dependency list, every pair of rows (i, k)
// with i <= k per dependency, a walk down the whole column per equate, and a
// linear search for every column. It is slow on purpose; the tool's own
// chase must leave exactly the same cells.

#ifndef LOSSLESS_JOIN_REFERENCE_CHASE_H_
#define LOSSLESS_JOIN_REFERENCE_CHASE_H_

#include <cstddef>
#include <vector>

#include "core/schema_types.h"
#include "core/tableau.h"

using SymbolMatrix = std::vector<std::vector<Symbol>>;

/// Chases `rows` until a pass changes nothing; returns the number of passes.
/// A dependency name without a column ends the process as the tool's chase does
/// (exitWithUnknownNameError).
int referenceChase(SymbolMatrix& rows, const DependencyList& dependencies,
                   const AttributeList& attributes);

/// One dependency over the pairs (0, 0), (0, 1), ..., (n - 2, n - 1); changes are seen at once.
void referenceApplyDependency(const FunctionalDependency& dependency, SymbolMatrix& working,
                              const AttributeList& attributes);

/// Rows i and k made equal in each rhs column, the larger symbol replaced column-wide.
void referenceEquateRhsColumns(std::size_t i, std::size_t k, SymbolMatrix& working,
                               const std::vector<AttributeName>& rhs,
                               const AttributeList& attributes);

/// The cells of a tableau as a matrix.
SymbolMatrix toMatrix(const Tableau& tableau);

#endif  // LOSSLESS_JOIN_REFERENCE_CHASE_H_
