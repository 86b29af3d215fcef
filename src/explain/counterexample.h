// The counterexample of a lossy verdict, as data: the final tableau read as
// a relation r (one tuple per row, each symbol a value), the projection of
// r on each component (its distinct tuples), the spurious tuple (all `a` on
// the columns that the components hold) with its witness in each
// projection, and for each dependency whether r satisfies it, found by a
// check of its own on r (rows grouped by their lhs symbols), not read off
// the chase.
//
// Cost never follows rows x columns. Rows share a symbol in a column only
// through stored cells (a cell that is not stored holds its row's own
// symbol), so rows are grouped starting from the stored cells of one
// column. When the final tableau has at most kFullTableauCells cells, r and
// every projection are given whole; otherwise r is the final tableau as the
// writers show it in part, and the first kProjectionsShown projections are
// given with their counts and their first tuples. All the work is counted
// in cells read: a projection or a dependency check that would take the
// count past the budget is marked as not done.

#ifndef LOSSLESS_JOIN_EXPLAIN_COUNTEREXAMPLE_H_
#define LOSSLESS_JOIN_EXPLAIN_COUNTEREXAMPLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/tableau.h"
#include "explain/column_schema.h"

/// Projections given (with their counts) when the final tableau is too large to show whole.
constexpr std::size_t kProjectionsShown = 20;
/// Tuples given of each such projection, at most; fewer when its component is wide.
constexpr std::size_t kTuplesShown = 10;
/// Cells that the counterexample may read.
constexpr std::uint64_t kCounterexampleWork = 50'000'000;

/// One distinct tuple of a projection: its symbols by the component's columns (ascending),
/// and the first row of r that gives it.
struct ProjectedTuple {
  std::size_t firstRow = 0;
  std::vector<Symbol> symbols;
};

struct Projection {
  std::size_t component = 0;           // its row in the tableau
  bool counted = false;                // false: past the budget; only `witnessRow` below holds
  std::size_t tupleCount = 0;          // distinct tuples
  std::vector<ProjectedTuple> tuples;  // in order of their first rows: all, or the first ones
  std::size_t witnessRow = 0;          // the first row of r whose projection here is all `a`
  std::size_t witnessTuple = 0;        // that tuple's position in `tuples`, or tuples.size()
};

struct DependencyCheck {
  bool checked = false;  // false: past the budget
  bool holds = false;
  // When checked and not holding: two rows that agree on the lhs and differ in `column`.
  std::size_t row = 0;
  std::size_t otherRow = 0;
  std::uint32_t column = 0;
};

struct Counterexample {
  // False: not computed, as the chased tableau of a large input is read off the chase and
  // not built (it would take as much memory again); only the sizes and `uncovered` hold.
  bool computed = true;
  bool complete = false;  // r and every projection whole
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<std::vector<Symbol>> relation;  // r, row by row, when complete
  ColumnSet uncovered;  // columns that no component holds: no `a` ever appears in them
  // The first row that is all `a` on every covered column, or `rows` for none. None: the
  // spurious tuple is in the join of the projections and not in r (over the covered
  // columns when some are uncovered). Some: only the uncovered columns make the test lossy.
  std::size_t coveredAllARow = 0;
  std::vector<Projection> projections;        // every component, or the first kProjectionsShown
  std::vector<DependencyCheck> dependencies;  // one per dependency
  std::uint64_t work = 0;                     // cells read
  std::uint64_t budget = kCounterexampleWork;
};

/// The sizes and uncovered columns alone, for a chased tableau not built.
Counterexample counterexampleNotComputed(std::size_t rows, const ColumnSchema& schema);

/// The counterexample that the chased tableau `chased` of `schema` gives.
Counterexample counterexampleOf(const Tableau& chased, const ColumnSchema& schema,
                                std::uint64_t budget = kCounterexampleWork);

#endif  // LOSSLESS_JOIN_EXPLAIN_COUNTEREXAMPLE_H_
