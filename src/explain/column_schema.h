// The schema by column: each component and each side of each dependency as
// the ascending columns of its names, each column once, as the analyses of
// the explanation (the counterexample, the two-component test, dependency
// preservation, the notes) need it. Building it costs one lookup per name.
// ClosureFinder computes attribute closures under the dependencies, many in
// turn, each at the cost of what it touches.

#ifndef LOSSLESS_JOIN_EXPLAIN_COLUMN_SCHEMA_H_
#define LOSSLESS_JOIN_EXPLAIN_COLUMN_SCHEMA_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/name_index.h"
#include "core/schema_types.h"

/// A sorted set of columns: ascending, each column once.
using ColumnSet = std::vector<std::uint32_t>;

struct ColumnDependency {
  ColumnSet lhs;
  ColumnSet rhs;
};

struct ColumnSchema {
  std::size_t columns = 0;
  std::vector<ColumnSet> components;           // by row
  std::vector<ColumnDependency> dependencies;  // in file order
  std::size_t componentNames = 0;              // sum of the components' sizes
  std::size_t dependencyNames = 0;             // sum of both sides' sizes
};

/// The columns of `names` through `index`; a name without a column is left out.
ColumnSet columnSetOf(const std::vector<AttributeName>& names, const NameIndex& index,
                      std::size_t columns);

/// The schema by column; `index` is an index of `attributes`.
ColumnSchema columnSchemaOf(const Decomposition& decomposition, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index);

/// True when every column of `part` is in `whole`.
bool isSubset(std::span<const std::uint32_t> part, std::span<const std::uint32_t> whole);

/// Closures of column sets under a schema's dependencies, one after another: the linear
/// algorithm, a count per dependency of its lhs columns not yet reached, kept valid by
/// epochs so that a closure costs what it touches. Keeps a reference to the schema.
class ClosureFinder {
 public:
  explicit ClosureFinder(const ColumnSchema& schema);

  /// Computes the closure of `start`; `contains` and `members` answer for it until the
  /// next call.
  void find(std::span<const std::uint32_t> start);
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
