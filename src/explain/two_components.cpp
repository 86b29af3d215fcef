// One closure and a few set operations on sorted columns.

#include "explain/two_components.h"

#include <algorithm>
#include <iterator>

// Finds the columns that the two components share, closes them under the schema's dependencies and
// checks which component the closure contains; the verdict also needs that no column lies outside
// both.
std::optional<TwoComponentTest> twoComponentTest(const ColumnSchema& schema) {
  if (schema.componentCount() != 2) return std::nullopt;
  const Columns first = schema.component(0);
  const Columns second = schema.component(1);
  TwoComponentTest test;
  std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                        std::back_inserter(test.common));
  ClosureFinder closures(schema);
  closures.find(test.common);
  test.closure = closures.members();
  std::sort(test.closure.begin(), test.closure.end());
  test.closureHoldsFirst = isSubset(first, test.closure);
  test.closureHoldsSecond = isSubset(second, test.closure);
  ColumnSet both;
  std::set_union(first.begin(), first.end(), second.begin(), second.end(),
                 std::back_inserter(both));
  // The union is sorted, so one cursor is enough: with 4 columns and a union of 0, 1 and 3, it
  // waits at 3 while column 2 goes to uncovered.
  for (std::uint32_t k = 0, at = 0; k < schema.columns(); ++k) {
    if (at < both.size() && both[at] == k) {
      ++at;
    } else {
      test.uncovered.push_back(k);
    }
  }
  test.lossless = (test.closureHoldsFirst || test.closureHoldsSecond) && test.uncovered.empty();
  return test;
}
