// Which multi-column groups of a stage that feeds itself are due for another
// walk. A group of such a stage is first chased by walks: each walk pairs
// every row with the first row of its key as the classes are when the walk
// begins (Chase::rowsWithOneKey), which needs nothing kept between walks. A
// merge that changes one of its lhs columns after a walk began makes it due
// again; a group walked kWalksBeforeKeys times goes to the KeyTable instead,
// which follows every change as it happens, so that no group is walked more
// often than that. Internal to the chase.
//
// Invariant: when no group is due and the worklist is drained, no lhs column
// of a walked group has changed since its last walk began, so every two rows
// that agree on its lhs now agreed then and were paired.

#ifndef LOSSLESS_JOIN_CORE_STAGE_WALKS_H_
#define LOSSLESS_JOIN_CORE_STAGE_WALKS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/dependency_groups.h"

class StageWalks {
 public:
  /// Walks before a group goes to the KeyTable. Two: a stage whose merges
  /// first fill the columns that its other groups read then needs no KeyTable.
  static constexpr std::uint32_t kWalksBeforeKeys = 2;

  StageWalks(const std::vector<DependencyGroup>& groups, std::size_t columns);

  /// Watches the lhs columns of the stage's groups of two or more lhs columns.
  void begin(std::span<const std::uint32_t> stage);
  /// Forgets the stage.
  void end();
  /// True when some group of the stage reads `column`.
  bool watches(std::uint32_t column) const { return watchAt_[column] != kNone; }
  /// A walk of `group` begins: changes from now on make it due again.
  void walking(std::uint32_t group);
  /// A merge changed `column`: each walked group that reads it is due.
  void changed(std::uint32_t column);
  /// The next group due for a walk, or kNoGroup.
  std::uint32_t nextDue();
  /// How many walks of `group` have begun.
  std::uint32_t walks(std::uint32_t group) const { return walks_[group]; }
  /// The group goes to the KeyTable: no change makes it due any more.
  void keep(std::uint32_t group) { state_[group] = kKept; }

 private:
  enum State : std::uint8_t { kUnwalked, kWalked, kDue, kKept };
  static constexpr std::uint32_t kNone = UINT32_MAX;

  const std::vector<DependencyGroup>& groups_;
  // The groups that read each watched column, in stage order, column after
  // column in one array: watched column w's are readers_[readerStart_[w] ..
  // readerStart_[w + 1]).
  std::vector<std::uint32_t> watchAt_;  // by column: its place w among the watched, or kNone
  std::vector<std::uint32_t> readers_;
  std::vector<std::size_t> readerStart_;
  std::vector<std::uint32_t> watched_;  // the watched columns
  std::vector<std::uint8_t> state_;     // by group
  std::vector<std::uint32_t> walks_;    // by group
  std::vector<std::uint32_t> due_;
  std::vector<std::uint32_t> stage_;
};

#endif  // LOSSLESS_JOIN_CORE_STAGE_WALKS_H_
