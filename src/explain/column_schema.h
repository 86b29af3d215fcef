// The schema by column: each component and each side of each dependency as
// the ascending columns of its names, each column once, as the analyses of
// the explanation (the counterexample, the two-component test, dependency
// preservation, the notes) need it. The components are read off the
// starting tableau (row i's columns of `a`), so that only the dependencies'
// names are looked up. The sets lie in two flat arrays, so that a million
// components cost no million allocations. ClosureFinder computes attribute
// closures under the dependencies, many in turn, each at the cost of what it
// touches.

#ifndef LOSSLESS_JOIN_EXPLAIN_COLUMN_SCHEMA_H_
#define LOSSLESS_JOIN_EXPLAIN_COLUMN_SCHEMA_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dependency_groups.h"
#include "core/hashing.h"
#include "core/name_index.h"
#include "core/schema_types.h"
#include "core/tableau.h"

/// A sorted set of columns: ascending, each column once.
using ColumnSet = std::vector<std::uint32_t>;
/// A view of one.
using Columns = std::span<const std::uint32_t>;

class ColumnSchema {
 public:
  /// A schema of `columns` columns without components or dependencies.
  explicit ColumnSchema(std::size_t columns = 0) : columns_(columns) {}

  /// Room for `components` components of `componentNames` columns in all, and as much for
  /// the dependencies, so that the arrays take no more than they hold.
  void reserve(std::size_t components, std::size_t componentNames, std::size_t dependencies,
               std::size_t sideNames);
  /// The components whole, in place of any added: component i is
  /// `columns[starts[i] .. starts[i + 1])`, each a sorted set; starts[0] is 0.
  void setComponents(std::vector<std::uint32_t> columns, std::vector<std::size_t> starts);
  /// Appends a component or a dependency; each side must be a sorted set.
  void addComponent(Columns columns);
  void addDependency(Columns lhs, Columns rhs);

  std::size_t columns() const { return columns_; }
  std::size_t componentCount() const { return componentStarts_.size() - 1; }
  std::size_t dependencyCount() const { return (sideStarts_.size() - 1) / 2; }
  Columns component(std::size_t row) const {
    return slice(componentColumns_, componentStarts_, row);
  }
  Columns lhs(std::size_t dependency) const {
    return slice(sideColumns_, sideStarts_, 2 * dependency);
  }
  Columns rhs(std::size_t dependency) const {
    return slice(sideColumns_, sideStarts_, 2 * dependency + 1);
  }
  /// The sum of the components' sizes.
  std::size_t componentNames() const { return componentColumns_.size(); }

 private:
  static Columns slice(const std::vector<std::uint32_t>& columns,
                       const std::vector<std::size_t>& starts, std::size_t at) {
    return Columns(columns).subspan(starts[at], starts[at + 1] - starts[at]);
  }

  std::size_t columns_;
  std::vector<std::uint32_t> componentColumns_;  // row after row
  std::vector<std::size_t> componentStarts_{0};  // one per component and one more
  std::vector<std::uint32_t> sideColumns_;       // lhs and rhs of each dependency in turn
  std::vector<std::size_t> sideStarts_{0};       // two per dependency and one more
};

/// The schema by column: the components from `start`, the starting tableau (row i has 0
/// in the columns of component i), and the dependencies through `index`, an index of
/// `attributes`, a name without a column left out.
ColumnSchema columnSchemaOf(const Tableau& start, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index);
/// The same, with the dependencies' sides by column as `sides` gives them.
ColumnSchema columnSchemaOf(const Tableau& start, const DependencySides& sides);

/// True when every column of `part` is in `whole`.
bool isSubset(Columns part, Columns whole);
/// True when the two sets are equal.
inline bool sameColumns(Columns a, Columns b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

/// A hash of a column set, for grouping equal sets.
std::uint64_t columnSetHash(Columns columns);

/// For each of `count` items, the position of the first item equal to it (its own when
/// none before it). Items are sorted by `hash(i)` (of which 32 bits are kept) and position,
/// and only items of one hash are compared, with `equal(earlier, later)`: eight bytes per
/// item beside the result, where a hash table of them would take sixteen.
template <typename Hash, typename Equal>
std::vector<std::uint32_t> firstEqualItems(std::size_t count, Hash hash, Equal equal) {
  std::vector<std::uint64_t> order(count);  // hash, then position: each run of a hash ascending
  for (std::size_t i = 0; i < count; ++i) {
    order[i] = std::uint64_t{static_cast<std::uint32_t>(hash(i))} << 32 | i;
  }
  std::sort(order.begin(), order.end());
  std::vector<std::uint32_t> first(count);
  std::vector<std::uint32_t> kinds;  // the run's items that are the first of their kind
  for (std::size_t at = 0; at < count;) {
    const std::uint64_t runHash = order[at] >> 32;
    kinds.clear();
    for (; at < count && order[at] >> 32 == runHash; ++at) {
      const auto i = static_cast<std::uint32_t>(order[at]);
      const auto same = std::find_if(kinds.begin(), kinds.end(),
                                     [&](std::uint32_t earlier) { return equal(earlier, i); });
      first[i] = same != kinds.end() ? *same : i;
      if (same == kinds.end()) kinds.push_back(i);
    }
  }
  return first;
}

/// The positions of `first` (as firstEqualItems gives it) in runs of equal items: each run
/// ascending, the runs in the order of their first items.
std::vector<std::uint32_t> runsOfEqualItems(const std::vector<std::uint32_t>& first);

/// Closures of column sets under a schema's dependencies, one after another: the linear
/// algorithm, a count per dependency of its lhs columns not yet reached, kept valid by
/// epochs so that a closure costs what it touches. Keeps a reference to the schema.
class ClosureFinder {
 public:
  explicit ClosureFinder(const ColumnSchema& schema);

  /// Computes the closure of `start`; `contains` and `members` answer for it until the
  /// next call.
  void find(Columns start);
  bool contains(std::uint32_t column) const { return reached_[column] == epoch_; }
  /// The columns of the closure, in the order reached.
  const std::vector<std::uint32_t>& members() const { return members_; }
  /// Dependencies and columns touched by every closure so far.
  std::uint64_t work() const { return work_; }

 private:
  void reach(std::uint32_t column);
  void fire(std::uint32_t dependency);

  const ColumnSchema& schema_;
  std::vector<std::size_t> usesStart_;  // by column: where its dependencies start in uses_
  std::vector<std::uint32_t> uses_;     // dependencies whose lhs holds the column
  std::vector<std::uint32_t> emptyLhs_;
  std::vector<std::uint32_t> missing_;  // lhs columns not reached, valid when counted_ is epoch_
  std::vector<std::uint32_t> counted_;
  std::vector<std::uint32_t> reached_;
  std::vector<std::uint32_t> members_;
  std::uint32_t epoch_ = 0;
  std::uint64_t work_ = 0;
};

#endif  // LOSSLESS_JOIN_EXPLAIN_COLUMN_SCHEMA_H_
