// The textbook's test of a decomposition into two components, beside the
// chase: R1 and R2 join losslessly exactly when (R1 n R2)+ under the
// dependencies contains R1 or R2, provided that R1 u R2 holds every
// attribute. An attribute that neither component holds has no `a` in its
// column, so the chase's verdict is lossy whatever the closure is.

#ifndef LOSSLESS_JOIN_EXPLAIN_TWO_COMPONENTS_H_
#define LOSSLESS_JOIN_EXPLAIN_TWO_COMPONENTS_H_

#include <optional>

#include "explain/column_schema.h"

struct TwoComponentTest {
  ColumnSet common;                 // R1 n R2
  ColumnSet closure;                // (R1 n R2)+ under the dependencies
  bool closureHoldsFirst = false;   // R1 is inside the closure
  bool closureHoldsSecond = false;  // R2 is inside the closure
  ColumnSet uncovered;              // the columns that R1 u R2 does not hold
  bool lossless = false;            // (first or second) and nothing uncovered: the chase's verdict
};

/// The test for a schema of exactly two components; nothing for any other count.
std::optional<TwoComponentTest> twoComponentTest(const ColumnSchema& schema);

#endif  // LOSSLESS_JOIN_EXPLAIN_TWO_COMPONENTS_H_
