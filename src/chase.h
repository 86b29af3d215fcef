// The tableau chase: the dependencies are applied, in list order, to every
// pair of rows, pass after pass, until a whole pass leaves the tableau as it
// found it. Where two rows agree on every lhs column, each rhs column has
// its larger symbol replaced by the smaller one throughout the column, so
// symbols only go down and a 0 is never replaced.
//
// A dependency name without a column in the attribute list ends the process:
// "error" on standard output and exit status -1.

#ifndef LOSSLESS_JOIN_CHASE_H_
#define LOSSLESS_JOIN_CHASE_H_

#include <cstddef>
#include <vector>

#include "schema_types.h"
#include "tableau.h"

/// Applies `dependencies` to `tableau` until a pass changes nothing.
void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes);

/// Applies one dependency to every pair of rows (i, k), i <= k, in order; changes are seen at once.
void applyDependency(const FunctionalDependency& dependency, Tableau& working,
                     const AttributeList& attributes);

/// Makes rows i and k equal in each column of `rhs`, replacing the larger symbol column-wide.
void equateRhsColumns(std::size_t i, std::size_t k, Tableau& working,
                      const std::vector<AttributeName>& rhs, const AttributeList& attributes);

#endif  // LOSSLESS_JOIN_CHASE_H_
