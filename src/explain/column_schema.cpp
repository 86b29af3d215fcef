// Column sets and closures.

#include "explain/column_schema.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/hashing.h"

namespace {

// The next `count` columns of `found` from `at` on, as a sorted set in `set`; columns past
// the list (a name without a column) are left out.
void takeSet(const std::vector<std::size_t>& found, std::size_t& at, std::size_t count,
             std::size_t columns, ColumnSet& set) {
  set.clear();
  for (std::size_t n = 0; n < count; ++n, ++at) {
    if (found[at] < columns) set.push_back(static_cast<std::uint32_t>(found[at]));
  }
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

// Row i's columns of 0 in `start`, ascending, for every row: the column-major zeros turned
// row by row.
// Built in the schema's own arrays: a million rows take no copy of them.
void addComponentsOf(const Tableau& start, ColumnSchema& schema) {
  // rowStarts[i + 1] counts up from row i's start as its columns are placed; once all are,
  // it is row i + 1's start.
  std::vector<std::size_t> rowStarts(start.rowCount() + 1, 0);
  for (std::size_t i = 0; i + 1 < start.rowCount(); ++i)
    rowStarts[i + 2] = rowStarts[i + 1] + start.zeroCount(i);
  const std::size_t zeros =
      start.rowCount() == 0 ? 0
                            : rowStarts[start.rowCount()] + start.zeroCount(start.rowCount() - 1);
  std::vector<std::uint32_t> columns(zeros);
  for (std::uint32_t k = 0; k < start.columnCount(); ++k) {
    for (const StoredCell& cell : start.storedCells(k)) {
      if (cell.symbol == kDistinguishedSymbol) columns[rowStarts[cell.row + 1]++] = k;
    }
  }
  schema.setComponents(std::move(columns), std::move(rowStarts));
}

}  // namespace

void ColumnSchema::setComponents(std::vector<std::uint32_t> columns,
                                 std::vector<std::size_t> starts) {
  componentColumns_ = std::move(columns);
  componentStarts_ = std::move(starts);
}

void ColumnSchema::reserve(std::size_t components, std::size_t componentNames,
                           std::size_t dependencies, std::size_t sideNames) {
  componentStarts_.reserve(componentStarts_.size() + components);
  componentColumns_.reserve(componentColumns_.size() + componentNames);
  sideStarts_.reserve(sideStarts_.size() + 2 * dependencies);
  sideColumns_.reserve(sideColumns_.size() + sideNames);
}

void ColumnSchema::addComponent(Columns columns) {
  componentColumns_.insert(componentColumns_.end(), columns.begin(), columns.end());
  componentStarts_.push_back(componentColumns_.size());
}

void ColumnSchema::addDependency(Columns lhs, Columns rhs) {
  sideColumns_.insert(sideColumns_.end(), lhs.begin(), lhs.end());
  sideStarts_.push_back(sideColumns_.size());
  sideColumns_.insert(sideColumns_.end(), rhs.begin(), rhs.end());
  sideStarts_.push_back(sideColumns_.size());
}

ColumnSchema columnSchemaOf(const Tableau& start, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index) {
  ColumnSchema schema(attributes.size());
  addComponentsOf(start, schema);
  std::size_t sideNames = 0;
  for (const FunctionalDependency& dependency : dependencies) {
    sideNames += dependency.lhs.size() + dependency.rhs.size();
  }
  schema.reserve(0, 0, dependencies.size(), sideNames);
  // The dependency names are looked up in batches of a few thousand, each with the slots
  // fetched ahead, so that the names in flight take little memory.
  constexpr std::size_t kBatchNames = 4096;
  std::vector<std::string_view> names;
  ColumnSet lhs;
  ColumnSet rhs;
  for (std::size_t from = 0, to; from < dependencies.size(); from = to) {
    names.clear();
    for (to = from; to < dependencies.size() && names.size() < kBatchNames; ++to) {
      const FunctionalDependency& dependency = dependencies[to];
      names.insert(names.end(), dependency.lhs.begin(), dependency.lhs.end());
      names.insert(names.end(), dependency.rhs.begin(), dependency.rhs.end());
    }
    const std::vector<std::size_t> found = index.firstOfEach(names);
    std::size_t at = 0;
    for (std::size_t d = from; d < to; ++d) {
      takeSet(found, at, dependencies[d].lhs.size(), attributes.size(), lhs);
      takeSet(found, at, dependencies[d].rhs.size(), attributes.size(), rhs);
      schema.addDependency(lhs, rhs);
    }
  }
  return schema;
}

ColumnSchema columnSchemaOf(const Tableau& start, const DependencySides& sides) {
  ColumnSchema schema(start.columnCount());
  addComponentsOf(start, schema);
  schema.reserve(0, 0, sides.lhs.size(), sides.columns.size());
  for (std::size_t d = 0; d < sides.lhs.size(); ++d)
    schema.addDependency(sides.lhs[d], sides.rhs[d]);
  return schema;
}

bool isSubset(Columns part, Columns whole) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

std::uint64_t columnSetHash(Columns columns) {
  std::uint64_t hash = mixBits(columns.size());
  for (const std::uint32_t k : columns) hash = mixBits(hash ^ k);
  return hash;
}

std::vector<std::uint32_t> runsOfEqualItems(const std::vector<std::uint32_t>& first) {
  // A counting sort by first item: first[i] <= i, so the runs come in order of first items.
  std::vector<std::uint32_t> start(first.size() + 1, 0);
  for (const std::uint32_t f : first) ++start[f + 1];
  for (std::size_t i = 0; i < first.size(); ++i) start[i + 1] += start[i];
  std::vector<std::uint32_t> runs(first.size());
  for (std::uint32_t i = 0; i < first.size(); ++i) runs[start[first[i]]++] = i;
  return runs;
}

ClosureFinder::ClosureFinder(const ColumnSchema& schema)
    : schema_(schema),
      usesStart_(schema.columns() + 1, 0),
      missing_(schema.dependencyCount(), 0),
      counted_(schema.dependencyCount(), 0),
      reached_(schema.columns(), 0) {
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) {
    for (const std::uint32_t k : schema.lhs(d)) ++usesStart_[k + 1];
  }
  for (std::size_t k = 0; k < schema.columns(); ++k) usesStart_[k + 1] += usesStart_[k];
  uses_.resize(usesStart_.back());
  std::vector<std::size_t> fill(usesStart_.begin(), usesStart_.end() - 1);
  for (std::uint32_t d = 0; d < schema.dependencyCount(); ++d) {
    if (schema.lhs(d).empty()) emptyLhs_.push_back(d);
    for (const std::uint32_t k : schema.lhs(d)) uses_[fill[k]++] = d;
  }
}

void ClosureFinder::reach(std::uint32_t column) {
  if (reached_[column] == epoch_) return;
  reached_[column] = epoch_;
  members_.push_back(column);
}

void ClosureFinder::fire(std::uint32_t dependency) {
  for (const std::uint32_t k : schema_.rhs(dependency)) reach(k);
  work_ += schema_.rhs(dependency).size();
}

void ClosureFinder::find(Columns start) {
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
        missing_[d] = static_cast<std::uint32_t>(schema_.lhs(d).size());
      }
      if (--missing_[d] == 0) fire(d);
    }
    work_ += usesStart_[column + 1] - usesStart_[column] + 1;
  }
}
