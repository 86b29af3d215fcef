// Grouping the dependencies by lhs, and the stages of the chase.

#include "core/dependency_groups.h"

#include <algorithm>
#include <utility>

#include "core/hashing.h"
#include "core/linear_table.h"

DependencySides sidesOf(std::vector<std::uint32_t> columns, const std::vector<std::size_t>& sizes) {
  DependencySides sides;
  sides.columns = std::move(columns);
  sides.lhs.reserve((sizes.size() + 1) / 2);
  sides.rhs.reserve(sizes.size() / 2);
  std::size_t at = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto first = sides.columns.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = first + static_cast<std::ptrdiff_t>(sizes[i]);
    std::sort(first, last);
    const auto end = std::unique(first, last);
    const std::span<const std::uint32_t> side(sides.columns.data() + at,
                                              static_cast<std::size_t>(end - first));
    (i % 2 == 0 ? sides.lhs : sides.rhs).push_back(side);
    at += sizes[i];
  }
  return sides;
}

namespace {

// The group of each dependency: groups are numbered in the order of their
// first dependencies, whose positions go into `firstOfGroup`.
std::vector<std::uint32_t> groupNumbers(const DependencySides& sides,
                                        std::vector<std::uint32_t>& firstOfGroup) {
  struct GroupSlot {
    std::uint64_t lhsHash = 0;
    std::uint32_t group = kNoGroup;

    std::uint64_t hash() const { return lhsHash; }
    bool isEmpty() const { return group == kNoGroup; }
  };
  LinearTable<GroupSlot> slots;
  std::vector<std::uint32_t> groupOf(sides.lhs.size());
  for (std::uint32_t p = 0; p < sides.lhs.size(); ++p) {
    const std::span<const std::uint32_t> lhs = sides.lhs[p];
    std::uint64_t h = mixBits(lhs.size());
    for (const std::uint32_t c : lhs) h = mixBits(h ^ c);
    const GroupSlot slot{h, static_cast<std::uint32_t>(firstOfGroup.size())};
    const GroupSlot* same = slots.findOrInsert(
        h,
        [&](const GroupSlot& s) {
          const std::span<const std::uint32_t> other = sides.lhs[firstOfGroup[s.group]];
          return std::equal(other.begin(), other.end(), lhs.begin(), lhs.end());
        },
        slot);
    groupOf[p] = same != nullptr ? same->group : slot.group;
    if (same == nullptr) firstOfGroup.push_back(p);
  }
  return groupOf;
}

// Lists of numbers by key, in one array: the entries of key k are
// `items[start[k] .. start[k + 1])`, in the order they were given.
struct ListsByKey {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> items;

  std::span<const std::uint32_t> of(std::size_t key) const {
    return std::span<const std::uint32_t>(items).subspan(start[key], start[key + 1] - start[key]);
  }
};

// (key, item) pairs into lists by key, by a counting sort that keeps their order.
ListsByKey listsByKey(std::size_t keys,
                      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  ListsByKey lists;
  lists.start.assign(keys + 1, 0);
  for (const auto& [key, item] : pairs) ++lists.start[key + 1];
  for (std::size_t k = 0; k < keys; ++k) lists.start[k + 1] += lists.start[k];
  lists.items.resize(pairs.size());
  std::vector<std::uint32_t> fill(lists.start.begin(), lists.start.end() - 1);
  for (const auto& [key, item] : pairs) lists.items[fill[key]++] = item;
  return lists;
}

// Room in the groups' arrays for as many columns as they can get, so that
// each is allocated once: every lhs of a group, every rhs column named.
void reserveFor(const DependencySides& sides, const std::vector<std::uint32_t>& firstOfGroup,
                DependencyGroups& groups) {
  std::size_t lhsColumns = 0;
  for (const std::uint32_t p : firstOfGroup) lhsColumns += sides.lhs[p].size();
  std::size_t rhsColumns = 0;
  for (const std::span<const std::uint32_t> rhs : sides.rhs) rhsColumns += rhs.size();
  groups.lhsColumns.reserve(lhsColumns);
  groups.rhsColumns.reserve(rhsColumns);
  groups.groups.reserve(firstOfGroup.size());
}

}  // namespace

DependencyGroups groupsOf(const DependencySides& sides, std::size_t columnCount) {
  std::vector<std::uint32_t> firstOfGroup;
  const std::vector<std::uint32_t> groupOf = groupNumbers(sides, firstOfGroup);
  // The positions of each group together, in list order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> byGroup;
  byGroup.reserve(groupOf.size());
  for (std::uint32_t p = 0; p < groupOf.size(); ++p) byGroup.emplace_back(groupOf[p], p);
  const ListsByKey positions = listsByKey(firstOfGroup.size(), byGroup);
  // Each group's rhs columns once, with the first position that names them;
  // none of its lhs. The sides go into the arrays first and get their views
  // once the arrays no longer move.
  DependencyGroups groups;
  std::vector<std::pair<std::size_t, std::size_t>> ends;          // of each group's sides
  std::vector<std::uint32_t> lastGroupOf(columnCount, kNoGroup);  // by column
  reserveFor(sides, firstOfGroup, groups);
  ends.reserve(firstOfGroup.size());
  for (std::uint32_t g = 0; g < firstOfGroup.size(); ++g) {
    const std::span<const std::uint32_t> lhs = sides.lhs[firstOfGroup[g]];
    const std::size_t rhsStart = groups.rhsColumns.size();
    for (const std::uint32_t p : positions.of(g)) {
      for (const std::uint32_t c : sides.rhs[p]) {
        if (lastGroupOf[c] == g || std::binary_search(lhs.begin(), lhs.end(), c)) continue;
        lastGroupOf[c] = g;
        groups.rhsColumns.push_back({c, p});
      }
    }
    if (groups.rhsColumns.size() == rhsStart) continue;
    std::sort(groups.rhsColumns.begin() + static_cast<std::ptrdiff_t>(rhsStart),
              groups.rhsColumns.end(),
              [](const RhsColumn& x, const RhsColumn& y) { return x.column < y.column; });
    groups.lhsColumns.insert(groups.lhsColumns.end(), lhs.begin(), lhs.end());
    ends.emplace_back(groups.lhsColumns.size(), groups.rhsColumns.size());
  }
  std::pair<std::size_t, std::size_t> start = {0, 0};
  for (const auto& end : ends) {
    groups.groups.push_back({std::span<const std::uint32_t>(groups.lhsColumns)
                                 .subspan(start.first, end.first - start.first),
                             std::span<const RhsColumn>(groups.rhsColumns)
                                 .subspan(start.second, end.second - start.second)});
    start = end;
  }
  return groups;
}

namespace {

// Tarjan's strongly connected components, without recursion, over a graph
// of the groups (0 .. G - 1) and the columns (G ..): a group leads to its
// rhs columns, a column to the groups whose lhs holds it. Components come
// out with every component before those that lead to it.
class StageFinder {
 public:
  StageFinder(const std::vector<DependencyGroup>& groups, std::size_t columnCount)
      : groups_(groups),
        index_(groups.size() + columnCount, kUnseen),
        low_(index_.size()),
        onStack_(index_.size(), false) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> readers;
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
      for (const std::uint32_t c : groups[g].lhs) readers.emplace_back(c, g);
    }
    readers_ = listsByKey(columnCount, readers);
  }

  // From the last group to the first, so that, reversed, groups that do not
  // feed one another keep their order in the list.
  ChaseStages stagesLastFirst() {
    for (std::size_t g = groups_.size(); g-- > 0;) {
      if (index_[g] == kUnseen) visitFrom(static_cast<std::uint32_t>(g));
    }
    return std::move(stages_);
  }

 private:
  static constexpr std::uint32_t kUnseen = UINT32_MAX;

  std::size_t successorCount(std::uint32_t node) const {
    return node < groups_.size() ? groups_[node].rhs.size()
                                 : readers_.of(node - groups_.size()).size();
  }
  std::uint32_t successor(std::uint32_t node, std::size_t i) const {
    if (node < groups_.size())
      return static_cast<std::uint32_t>(groups_.size()) + groups_[node].rhs[i].column;
    return readers_.of(node - groups_.size())[i];
  }
  void open(std::uint32_t node) {
    index_[node] = low_[node] = next_++;
    stack_.push_back(node);
    onStack_[node] = true;
    path_.emplace_back(node, 0);
  }
  void visitFrom(std::uint32_t start);
  void closeComponent(std::uint32_t root);

  const std::vector<DependencyGroup>& groups_;
  ListsByKey readers_;
  std::vector<std::uint32_t> index_;
  std::vector<std::uint32_t> low_;
  std::vector<bool> onStack_;
  std::vector<std::uint32_t> stack_;
  std::vector<std::pair<std::uint32_t, std::size_t>> path_;  // (node, next successor)
  std::uint32_t next_ = 0;
  ChaseStages stages_;
};

void StageFinder::visitFrom(std::uint32_t start) {
  open(start);
  while (!path_.empty()) {
    auto& [node, i] = path_.back();
    if (i < successorCount(node)) {
      const std::uint32_t next = successor(node, i++);
      if (index_[next] == kUnseen) {
        open(next);
      } else if (onStack_[next]) {
        low_[node] = std::min(low_[node], index_[next]);
      }
      continue;
    }
    const std::uint32_t done = node;
    path_.pop_back();
    if (!path_.empty()) low_[path_.back().first] = std::min(low_[path_.back().first], low_[done]);
    if (low_[done] == index_[done]) closeComponent(done);
  }
}

void StageFinder::closeComponent(std::uint32_t root) {
  const std::size_t start = stages_.groups.size();
  for (;;) {
    const std::uint32_t node = stack_.back();
    stack_.pop_back();
    onStack_[node] = false;
    if (node < groups_.size()) stages_.groups.push_back(node);
    if (node == root) break;
  }
  if (stages_.groups.size() == start) return;
  std::sort(stages_.groups.begin() + static_cast<std::ptrdiff_t>(start), stages_.groups.end());
  stages_.starts.push_back(stages_.groups.size());
}

}  // namespace

ChaseStages chaseStages(const std::vector<DependencyGroup>& groups, std::size_t columnCount) {
  const ChaseStages lastFirst = StageFinder(groups, columnCount).stagesLastFirst();
  ChaseStages stages;
  stages.groups.reserve(lastFirst.groups.size());
  for (std::size_t s = lastFirst.size(); s-- > 0;) {
    const std::span<const std::uint32_t> stage = lastFirst[s];
    stages.groups.insert(stages.groups.end(), stage.begin(), stage.end());
    stages.starts.push_back(stages.groups.size());
  }
  return stages;
}
