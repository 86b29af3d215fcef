// The dependencies as the chase takes them: by columns, grouped by lhs, and
// the order in which the groups are chased.
//
// Dependencies with the same lhs (as a set of columns) form one group with
// the union of their rhs columns: that leaves the same fixpoint, and the lhs
// is walked once for the group instead of once per dependency.
//
// A group can change what another group's rows agree on only through its rhs
// columns: when one of them is in the other's lhs. Taking the groups one
// strongly connected part of that "feeds" relation at a time, in an order in
// which every group comes after the groups that feed it, each part is chased
// to its own fixpoint over columns that no later part changes; a group that
// feeds itself through no other is walked once and never again. These are
// the chase's stages (chaseStages).

#ifndef LOSSLESS_JOIN_CORE_DEPENDENCY_GROUPS_H_
#define LOSSLESS_JOIN_CORE_DEPENDENCY_GROUPS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr std::uint32_t kNoGroup = UINT32_MAX;

/// One rhs column of a group, with the position in the dependency list of the first
/// dependency of the group whose rhs holds it.
struct RhsColumn {
  std::uint32_t column;
  std::uint32_t position;
};

/// The dependencies with one lhs, by columns: lhs sorted without repeats; rhs the union of
/// their rhs columns, sorted, without the lhs ones (those never change). Views of the arrays
/// of a DependencyGroups.
struct DependencyGroup {
  std::span<const std::uint32_t> lhs;
  std::span<const RhsColumn> rhs;
};

/// The groups, each side of every group in one array of its kind: a few blocks however many
/// groups there are.
struct DependencyGroups {
  std::vector<std::uint32_t> lhsColumns;
  std::vector<RhsColumn> rhsColumns;
  std::vector<DependencyGroup> groups;
};

/// Lists of groups, each a stage: stage s is `groups[starts[s] .. starts[s + 1])`.
struct ChaseStages {
  std::vector<std::uint32_t> groups;
  std::vector<std::size_t> starts = {0};

  std::size_t size() const { return starts.size() - 1; }
  std::span<const std::uint32_t> operator[](std::size_t s) const {
    return std::span<const std::uint32_t>(groups).subspan(starts[s], starts[s + 1] - starts[s]);
  }
};

/// The columns of both sides of every dependency, each side sorted without repeats, as
/// spans of one array.
struct DependencySides {
  std::vector<std::uint32_t> columns;
  std::vector<std::span<const std::uint32_t>> lhs;  // by position in the list
  std::vector<std::span<const std::uint32_t>> rhs;
};

/// Each side's columns as `columns` lists them, lhs then rhs of each dependency in turn, with
/// `sizes` giving the length of each side in that order; sorts each side and drops repeats.
DependencySides sidesOf(std::vector<std::uint32_t> columns, const std::vector<std::size_t>& sizes);

/// The groups in the order of their first dependencies. A group whose rhs columns all lie
/// in its lhs changes nothing and is left out. Linear in the number of columns named, but
/// for sorting each group's rhs.
DependencyGroups groupsOf(const DependencySides& sides, std::size_t columnCount);

/// The stages: groups that feed one another (directly or through others) in one stage, in
/// ascending order within it; every stage after the stages of the groups that feed it. The
/// order matters to the cost only; where the feeding leaves it open it follows the list.
ChaseStages chaseStages(const std::vector<DependencyGroup>& groups, std::size_t columnCount);

#endif  // LOSSLESS_JOIN_CORE_DEPENDENCY_GROUPS_H_
