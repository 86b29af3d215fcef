// The chase exactly as it is defined, step by step, on a plain matrix of
// symbols: whole passes over the dependency list, every pair of rows (i, k)
// with i <= k per dependency, a walk down the whole column per equate, and a
// linear search for every column. It is slow on purpose; the tool's own
// chase must leave exactly the same cells.

#ifndef LOSSLESS_JOIN_REFERENCE_CHASE_H_
#define LOSSLESS_JOIN_REFERENCE_CHASE_H_

#include <vector>

#include "schema_types.h"
#include "tableau.h"

using SymbolMatrix = std::vector<std::vector<Symbol>>;

/// Chases `rows` to the fixpoint; a dependency name without a column prints "error", exits -1.
void referenceChase(SymbolMatrix& rows, const DependencyList& dependencies,
                    const AttributeList& attributes);

/// The cells of a tableau as a matrix, and back.
SymbolMatrix toMatrix(const Tableau& tableau);
Tableau fromMatrix(const SymbolMatrix& rows, std::size_t columns);

#endif  // LOSSLESS_JOIN_REFERENCE_CHASE_H_
