// Column sets and closures.

#include "explain/column_schema.h"

#include <algorithm>

ColumnSet columnSetOf(const std::vector<AttributeName>& names, const NameIndex& index,
                      std::size_t columns) {
  ColumnSet set;
  set.reserve(names.size());
  for (const AttributeName& name : names) {
    const std::size_t column = index.first(name);
    if (column < columns) set.push_back(static_cast<std::uint32_t>(column));
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  return set;
}

ColumnSchema columnSchemaOf(const Decomposition& decomposition, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index) {
  ColumnSchema schema;
  schema.columns = attributes.size();
  schema.components.reserve(decomposition.size());
  for (const Component& component : decomposition) {
    schema.components.push_back(columnSetOf(component, index, schema.columns));
    schema.componentNames += schema.components.back().size();
  }
  schema.dependencies.reserve(dependencies.size());
  for (const FunctionalDependency& dependency : dependencies) {
    schema.dependencies.push_back({columnSetOf(dependency.lhs, index, schema.columns),
                                   columnSetOf(dependency.rhs, index, schema.columns)});
    schema.dependencyNames +=
        schema.dependencies.back().lhs.size() + schema.dependencies.back().rhs.size();
  }
  return schema;
}

bool isSubset(std::span<const std::uint32_t> part, std::span<const std::uint32_t> whole) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

ClosureFinder::ClosureFinder(const ColumnSchema& schema)
    : schema_(schema),
      usesStart_(schema.columns + 1, 0),
      missing_(schema.dependencies.size(), 0),
      counted_(schema.dependencies.size(), 0),
      reached_(schema.columns, 0) {
  const std::vector<ColumnDependency>& dependencies = schema.dependencies;
  for (const ColumnDependency& dependency : dependencies) {
    for (const std::uint32_t k : dependency.lhs) ++usesStart_[k + 1];
  }
  for (std::size_t k = 0; k < schema.columns; ++k) usesStart_[k + 1] += usesStart_[k];
  uses_.resize(usesStart_.back());
  std::vector<std::size_t> fill(usesStart_.begin(), usesStart_.end() - 1);
  for (std::uint32_t d = 0; d < dependencies.size(); ++d) {
    if (dependencies[d].lhs.empty()) emptyLhs_.push_back(d);
    for (const std::uint32_t k : dependencies[d].lhs) uses_[fill[k]++] = d;
  }
}

void ClosureFinder::reach(std::uint32_t column) {
  if (reached_[column] == epoch_) return;
  reached_[column] = epoch_;
  members_.push_back(column);
}

void ClosureFinder::fire(std::uint32_t dependency) {
  for (const std::uint32_t k : schema_.dependencies[dependency].rhs) reach(k);
  work_ += schema_.dependencies[dependency].rhs.size();
}

void ClosureFinder::find(std::span<const std::uint32_t> start) {
  if (++epoch_ == 0) {
    // After 2^32 closures every stamp could be taken for current: start them afresh.
    std::fill(reached_.begin(), reached_.end(), 0);
    std::fill(counted_.begin(), counted_.end(), 0);
    epoch_ = 1;
  }
  members_.clear();
  for (const std::uint32_t k : start) reach(k);
  for (const std::uint32_t d : emptyLhs_) fire(d);
  work_ += start.size() + emptyLhs_.size();
  // members_ grows while it is walked: every column reached is walked once.
  for (std::size_t next = 0; next < members_.size(); ++next) {
    const std::uint32_t column = members_[next];
    for (std::size_t u = usesStart_[column]; u < usesStart_[column + 1]; ++u) {
      const std::uint32_t d = uses_[u];
      if (counted_[d] != epoch_) {
        counted_[d] = epoch_;
        missing_[d] = static_cast<std::uint32_t>(schema_.dependencies[d].lhs.size());
      }
      if (--missing_[d] == 0) fire(d);
    }
    work_ += usesStart_[column + 1] - usesStart_[column] + 1;
  }
}
