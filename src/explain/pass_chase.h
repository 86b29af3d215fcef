// The chase in the textbook's order: pass after pass, each pass taking the
// dependencies in list order; for each, every pair of rows (i, k), i < k,
// that agrees on its lhs, in ascending order of i and then k; for each
// pair, the rhs columns in their written order, each made equal as one step.
// Passes repeat until one changes nothing. These are the steps of the plain
// chase that defines the result, taken one by one.
//
// Within one dependency the rows' agreement on its lhs cannot change: a
// pair that agrees holds one symbol in each lhs column, so no step of the
// dependency changes an lhs column. The rows that agree thus form groups,
// found once per dependency and pass; after the pairs of a group's first row
// every row of the group holds one symbol in each rhs column, so the pairs
// of its later rows change nothing and are not tried.
//
// A dependency none of whose lhs columns changed since it was last taken is
// not taken again: its groups are the same, and steps only join classes, so
// each group still holds one symbol in every rhs column.
//
// The work is rows x (lhs columns + 1) per dependency taken; past a budget
// of that work the chase gives up, so that the caller can fall back to the
// fast order.

#ifndef LOSSLESS_JOIN_EXPLAIN_PASS_CHASE_H_
#define LOSSLESS_JOIN_EXPLAIN_PASS_CHASE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/name_index.h"
#include "core/schema_types.h"
#include "core/tableau.h"
#include "explain/explain_options.h"
#include "explain/proof_forest.h"
#include "explain/tableau_classes.h"

/// The work that the passes order may take, in rows visited: about a second.
constexpr std::uint64_t kPassWorkBudget = 40'000'000;

struct PassRecord {
  bool completed = false;               // false: the budget ran out, or a name has no column
  std::vector<std::size_t> passStarts;  // each pass's first step; the last pass may have none
  bool stopped = false;                 // stopped after the last step, which made a row all 0
};

/// Chases `start` in passes, adding each step to `forest` and to `classes` (both of `start`);
/// with StopRule::kFirstRow it stops after the first step that makes a row all 0.
PassRecord chaseInPasses(const Tableau& start, const DependencyList& dependencies,
                         const AttributeList& attributes, const NameIndex& index, StopRule stop,
                         std::uint64_t budget, ProofForest& forest, TableauClasses& classes);

#endif  // LOSSLESS_JOIN_EXPLAIN_PASS_CHASE_H_
