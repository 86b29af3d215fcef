// The test itself: build the starting tableau, chase it, look for an all-0 row.

#include "core/verdict.h"

#include "core/chase.h"
#include "core/name_index.h"
#include "core/tableau.h"

bool isLosslessJoin(const AttributeList& attributes, const DependencyList& dependencies,
                    const Decomposition& decomposition) {
  const NameIndex index(attributes);
  const Tableau start = buildInitialTableau(decomposition, attributes, index);
  return firstDistinguishedRowAfterChase(start, dependencies, attributes, index) <
         start.rowCount();
}
