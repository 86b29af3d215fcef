// The KeyTable, the third of the chase's four parts (see chase.cpp): for the
// groups of one stage whose lhs holds two or more columns, rows entered under
// their keys (the roots of their lhs cells), so that two rows that agree on
// the lhs meet in one slot, and entered again whenever a merge changes their
// keys. Only a stage that feeds itself needs it (and the observed chase,
// which is one stage); a group of a stage that nothing changes is walked
// once with a table of its own (Chase::rowsWithOneKey). Internal to the
// chase.

#ifndef LOSSLESS_JOIN_CORE_KEY_TABLE_H_
#define LOSSLESS_JOIN_CORE_KEY_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/cell_classes.h"
#include "core/dependency_groups.h"
#include "core/linear_table.h"

/// Two rows that agree on every lhs column of a group: their rhs cells are to be merged.
/// The two rows always differ.
struct Agreement {
  std::uint32_t row;
  std::uint32_t other;
  std::uint32_t group;
};

// Invariants, for the groups taken up (none between stages):
//  1. An entry (group, row) exists only for a row with a cell in every lhs
//     column of the group, and its key is the roots of those cells now:
//     before a root stops being one, the entries whose keys hold it are taken
//     out (takeOut), and after the join they are entered again (putBack).
//  2. No two entries of a group have one key. A row that finds its key taken
//     goes onto the worklist with the entry's row and is not entered: it is in
//     that row's classes in every lhs column, and classes only grow, so the
//     two keep one key for good and the entry stands for both.
//  3. Each entry has a live registration, which has
//     a use at each lhs cell of its row: walking the members of a class
//     reaches every entry whose key holds the class's root. The registration
//     of a row that was paired when put back is dead; its uses are dropped
//     when next walked.
//  4. An entry keeps the first two roots of its key: a key of two roots is
//     compared in place, without looking up the other row's cells (the
//     two-root short key), and a longer one is rejected in place when those
//     two differ.
//  5. A row has been entered under a group, or paired, as soon as it has a
//     cell in every lhs column and either the driver has entered the rows of
//     the group's sparsest column once or, since the group was taken up, a
//     merge has materialized the row's last lhs cell (enterNewCell),
//     whichever came first.
class KeyTable {
 public:
  KeyTable(const CellStore& cells, CellClasses& classes, const std::vector<DependencyGroup>& groups,
           std::vector<Agreement>& worklist, std::size_t rows, std::size_t columns);

  /// Takes up `group` when its lhs holds two or more columns: from now on its entries
  /// follow every merge. The driver then enters the rows of its sparsest column.
  void takeUp(std::uint32_t group);
  /// Drops every group taken up, every entry and what they kept.
  void endStage();

  /// True when the lhs of some group taken up holds `column`.
  bool holds(std::uint32_t column) const { return heldAt_[column] != kNotHeld; }
  /// The lhs column of the group with the fewest materialized cells.
  std::uint32_t sparsestColumn(std::uint32_t group) const;
  /// Told of every cell materialized in a column that `holds`, as it is.
  void noteCell(std::uint32_t row, std::uint32_t column);
  /// Enters `row` under `group` when it has a cell in every lhs column; when an entry has
  /// its key already, the row goes onto the worklist with that entry's row instead.
  void enter(std::uint32_t row, std::uint32_t group);
  /// Enters the row under the groups whose lhs holds `column`, where a merge has just
  /// materialized the row's cell.
  void enterNewCell(std::uint32_t row, std::uint32_t column);
  /// Before class `root` stops being a root: takes out the entries whose keys hold it.
  void takeOut(Node root);
  /// After the join: enters the rows taken out again, under their new keys.
  void putBack();

 private:
  struct Entry {
    std::uint64_t keyHash = 0;
    std::uint32_t group = kNoGroup;
    std::uint32_t row = 0;
    Node roots[2] = {kNoNode, kNoNode};

    std::uint64_t hash() const { return keyHash; }
    bool isEmpty() const { return group == kNoGroup; }
  };
  // The lasting record of an entry: entries move within the table, this does not.
  struct Registration {
    std::uint64_t keyHash;  // the hash its entry is under, while live
    std::uint32_t group;
    std::uint32_t row;
    bool live;
  };
  // One lhs cell's link to a registration; the uses of a node form a list.
  struct Use {
    std::uint32_t registration;
    std::uint32_t next;
  };
  // A column that the groups taken up hold, with those groups in the order taken up.
  struct HeldColumn {
    std::uint32_t column;
    std::vector<std::uint32_t> groups;
  };
  static constexpr std::uint32_t kNoUse = UINT32_MAX;
  static constexpr std::uint32_t kNotHeld = UINT32_MAX;
  enum class Outcome { kEntered, kPaired, kAlreadyEntered };

  // Above this many groups on one column, the new-cell lookup goes through
  // the row's own held columns when they are fewer (see enterNewCell).
  static constexpr std::size_t kManyGroupsOnAColumn = 16;

  const std::vector<std::uint32_t>& holding(std::uint32_t column) const {
    return held_[heldAt_[column]].groups;
  }
  void indexRows();
  void noteCellsOf(std::uint32_t column);
  bool keyOf(std::uint32_t row, std::uint32_t group);
  bool otherKeyOf(std::uint32_t row, std::uint32_t group);
  std::uint64_t hashOfKey(std::uint32_t group) const;
  Outcome insertOrPair(std::uint32_t row, std::uint32_t group, std::uint64_t hash);
  void addRegistration(std::uint32_t row, std::uint32_t group, std::uint64_t hash);

  const CellStore& cells_;
  CellClasses& classes_;
  const std::vector<DependencyGroup>& groups_;
  std::vector<Agreement>& worklist_;
  const std::size_t rowCount_;
  std::vector<std::uint32_t> heldAt_;  // by column: its place in held_, or kNotHeld
  std::vector<HeldColumn> held_;
  // (column, the least other lhs column) of each group, once per lhs column;
  // sorted before it is searched.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs_;
  bool pairsSorted_ = true;
  // By row, the held columns where it has cells; kept only when some column
  // holds more than kManyGroupsOnAColumn groups.
  std::vector<std::vector<std::uint32_t>> heldColumnsOfRow_;
  bool rowsIndexed_ = false;

  LinearTable<Entry> table_;
  std::vector<Registration> registrations_;
  std::vector<Use> uses_;
  std::vector<std::uint32_t> firstUse_;  // by node; kNoUse, or past the end, for none
  std::vector<std::uint32_t> takenOut_;  // registrations, between takeOut and putBack
  std::vector<Node> key_;                // scratch: roots of the row being entered
  std::vector<Node> keyNodes_;           // scratch: its lhs cells
  std::vector<Node> otherKey_;           // scratch: roots of a row it is compared with
};

#endif  // LOSSLESS_JOIN_CORE_KEY_TABLE_H_
