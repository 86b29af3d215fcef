// The closure-by-components walk. Z grows only; a component's contribution
// (Z n Ri)+ n Ri depends on Z n Ri alone, so a component is looked at again
// only when a column of it joins Z: after its first look, a component is
// queued again by each column of it that Z gains.

#include "explain/preservation.h"

#include <algorithm>
#include <iterator>
#include <span>

namespace {

// The components that hold each column.
class ComponentsByColumn {
 public:
  explicit ComponentsByColumn(const ColumnSchema& schema) : start_(schema.columns() + 1, 0) {
    for (std::size_t i = 0; i < schema.componentCount(); ++i) {
      for (const std::uint32_t k : schema.component(i)) ++start_[k + 1];
    }
    for (std::size_t k = 0; k < schema.columns(); ++k) start_[k + 1] += start_[k];
    components_.resize(start_.back());
    std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
    for (std::uint32_t i = 0; i < schema.componentCount(); ++i) {
      for (const std::uint32_t k : schema.component(i)) components_[fill[k]++] = i;
    }
  }

  std::span<const std::uint32_t> of(std::uint32_t column) const {
    return std::span<const std::uint32_t>(components_)
        .subspan(start_[column], start_[column + 1] - start_[column]);
  }

 private:
  std::vector<std::size_t> start_;
  std::vector<std::uint32_t> components_;
};

// Implied without a walk: the rhs is inside the lhs, or both sides lie in one component
// (looked for among the components of the side's column that the fewest components hold).
bool impliedAtOnce(std::size_t dependency, const ColumnSchema& schema,
                   const ComponentsByColumn& byColumn, ColumnSet& both, std::uint64_t& work) {
  const Columns lhs = schema.lhs(dependency);
  const Columns rhs = schema.rhs(dependency);
  if (isSubset(rhs, lhs)) return true;
  both.clear();
  std::set_union(lhs.begin(), lhs.end(), rhs.begin(), rhs.end(), std::back_inserter(both));
  std::uint32_t rarest = both.front();
  for (const std::uint32_t k : both) {
    if (byColumn.of(k).size() < byColumn.of(rarest).size()) rarest = k;
  }
  work += both.size();
  for (const std::uint32_t i : byColumn.of(rarest)) {
    work += schema.component(i).size();
    if (isSubset(both, schema.component(i))) return true;
  }
  return false;
}

// Z for one lhs after another, with the scratch space kept between them.
class ProjectionWalk {
 public:
  ProjectionWalk(const ColumnSchema& schema, const ComponentsByColumn& byColumn)
      : schema_(schema),
        byColumn_(byColumn),
        closures_(schema),
        inZ_(schema.columns(), 0),
        wanted_(schema.columns(), 0),
        queued_(schema.componentCount(), 0) {}

  // Grows Z from `lhs` until it holds every column of `wanted` or stops growing; false when
  // `work` passes `budget` first.
  bool grow(Columns lhs, const ColumnSet& wanted, std::uint64_t& work, std::uint64_t budget) {
    ++epoch_;
    for (const std::uint32_t k : lhs) inZ_[k] = epoch_;
    wantedLeft_ = 0;
    for (const std::uint32_t k : wanted) {
      wanted_[k] = epoch_;
      wantedLeft_ += inZ_[k] != epoch_;
    }
    queue_.clear();
    for (std::uint32_t i = 0; i < schema_.componentCount(); ++i) enqueue(i);
    for (std::size_t head = 0; head < queue_.size() && wantedLeft_ > 0; ++head) {
      const std::uint32_t i = queue_[head];
      queued_[i] = 0;
      const std::uint64_t before = closures_.work();
      lookAt(schema_.component(i));
      work += closures_.work() - before + 2 * schema_.component(i).size() + 1;
      if (work > budget) return false;
    }
    return true;
  }

  bool inZ(std::uint32_t column) const { return inZ_[column] == epoch_; }

 private:
  void enqueue(std::uint32_t component) {
    if (queued_[component] == epoch_) return;
    queued_[component] = epoch_;
    queue_.push_back(component);
  }

  // Z gains (Z n R)+ n R.
  void lookAt(Columns component) {
    seed_.clear();
    for (const std::uint32_t k : component) {
      if (inZ(k)) seed_.push_back(k);
    }
    closures_.find(seed_);
    for (const std::uint32_t k : component) {
      if (inZ(k) || !closures_.contains(k)) continue;
      inZ_[k] = epoch_;
      wantedLeft_ -= wanted_[k] == epoch_;
      for (const std::uint32_t other : byColumn_.of(k)) enqueue(other);
    }
  }

  const ColumnSchema& schema_;
  const ComponentsByColumn& byColumn_;
  ClosureFinder closures_;
  std::vector<std::uint32_t> inZ_;     // stamped with the epoch of the lhs whose Z holds it
  std::vector<std::uint32_t> wanted_;  // the same for the rhs columns still wanted
  std::vector<std::uint32_t> queued_;  // the same for components in the queue
  std::vector<std::uint32_t> queue_;
  std::vector<std::uint32_t> seed_;
  std::uint32_t epoch_ = 0;
  std::size_t wantedLeft_ = 0;
};

Preservation sizesOf(const ColumnSchema& schema, std::uint64_t budget) {
  Preservation result;
  result.dependencies = schema.dependencyCount();
  result.components = schema.componentCount();
  result.columns = schema.columns();
  result.componentNames = schema.componentNames();
  result.budget = budget;
  return result;
}

// The pending dependencies in runs of one lhs.
std::vector<std::uint32_t> byLhs(const ColumnSchema& schema,
                                 const std::vector<std::uint32_t>& pending) {
  const auto lhs = [&](std::size_t p) { return schema.lhs(pending[p]); };
  const std::vector<std::uint32_t> first = firstEqualItems(
      pending.size(), [&](std::size_t p) { return columnSetHash(lhs(p)); },
      [&](std::size_t p, std::size_t q) { return sameColumns(lhs(p), lhs(q)); });
  std::vector<std::uint32_t> runs = runsOfEqualItems(first);
  for (std::uint32_t& p : runs) p = pending[p];
  return runs;
}

// The end of the run of one lhs that starts at `begin` in `runs`.
std::size_t endOfRun(const ColumnSchema& schema, const std::vector<std::uint32_t>& runs,
                     std::size_t begin) {
  std::size_t end = begin + 1;
  while (end < runs.size() && sameColumns(schema.lhs(runs[end]), schema.lhs(runs[begin]))) ++end;
  return end;
}

// Follows the left sides of `runs` (the dependencies in runs of one lhs) and lists the
// dependencies not implied; false when the work runs past the budget.
bool walkLeftSides(const ColumnSchema& schema, const ComponentsByColumn& byColumn,
                   const std::vector<std::uint32_t>& runs, Preservation& result) {
  if (runs.empty()) return true;  // a walk's arrays take a few words per column
  ProjectionWalk walk(schema, byColumn);
  for (std::size_t at = 0, end; at < runs.size(); at = end) {
    end = endOfRun(schema, runs, at);
    ColumnSet wanted;
    for (std::size_t p = at; p < end; ++p) {
      const Columns rhs = schema.rhs(runs[p]);
      wanted.insert(wanted.end(), rhs.begin(), rhs.end());
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (!walk.grow(schema.lhs(runs[at]), wanted, result.work, result.budget)) return false;
    for (std::size_t p = at; p < end; ++p) {
      LostDependency lost{runs[p], {}};
      for (const std::uint32_t k : schema.rhs(runs[p])) {
        if (!walk.inZ(k)) lost.missing.push_back(k);
      }
      if (!lost.missing.empty()) result.notImplied.push_back(std::move(lost));
    }
  }
  return true;
}

}  // namespace

Preservation dependencyPreservation(const ColumnSchema& schema, std::uint64_t budget) {
  Preservation result = sizesOf(schema, budget);
  // Without dependencies there is nothing to imply, and nothing to index.
  if (schema.dependencyCount() == 0) return result;
  const ComponentsByColumn byColumn(schema);
  std::vector<std::uint32_t> pending;
  ColumnSet both;  // scratch space for the quick checks
  for (std::uint32_t d = 0; d < schema.dependencyCount(); ++d) {
    if (!impliedAtOnce(d, schema, byColumn, both, result.work)) pending.push_back(d);
    if (result.work > budget) {
      result.outcome = PreservationOutcome::kStoppedAtBudget;
      return result;
    }
  }
  // One walk per distinct lhs.
  pending = byLhs(schema, pending);
  for (std::size_t at = 0; at < pending.size(); at = endOfRun(schema, pending, at)) {
    ++result.leftSides;
  }
  result.estimatedWork = result.leftSides * std::uint64_t{schema.componentNames()};
  if (result.estimatedWork > budget - result.work) {
    result.outcome = PreservationOutcome::kSkipped;
  } else if (!walkLeftSides(schema, byColumn, pending, result)) {
    result.outcome = PreservationOutcome::kStoppedAtBudget;
    result.notImplied.clear();
  }
  std::sort(
      result.notImplied.begin(), result.notImplied.end(),
      [](const LostDependency& a, const LostDependency& b) { return a.dependency < b.dependency; });
  return result;
}

const char* outcomeText(PreservationOutcome outcome) {
  switch (outcome) {
    case PreservationOutcome::kChecked:
      return "checked";
    case PreservationOutcome::kSkipped:
      return "skipped";
    case PreservationOutcome::kStoppedAtBudget:
      return "stopped";
  }
  return "checked";
}
