// The worklist chase, in four parts, each declared with its invariants at
// the top of this file and defined further down:
//
//   CellStore    where each materialized cell's node is: sparse until dense;
//   CellClasses  the classes of cells of each column: union-find with
//                labels and member cycles;
//   KeyTable     rows entered under their lhs classes, for lhs of two or more
//                columns;
//   Chase        the driver: the dependency groups, the worklist of agreeing
//                pairs of rows, and the merge that keeps the other three in
//                step.
//
// A cell takes part once it is materialized: a stored cell of the starting
// tableau, a cell whose row symbol another cell of its column also holds, or
// a cell that a merge reaches. Every other cell holds its row symbol, which
// no other cell of its column holds, so it cannot agree with another row and
// never changes.
//
// Dependencies with the same lhs (as a set of columns) are chased as one
// group with the union of their rhs columns: that leaves the same fixpoint,
// and the lhs is walked once for the group instead of once per dependency.

#include "core/chase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/hashing.h"
#include "core/linear_table.h"
#include "core/name_index.h"

namespace {

using Node = std::int32_t;
constexpr Node kNoNode = -1;
constexpr std::uint32_t kNoGroup = UINT32_MAX;

// One rhs column of a group, with the position in the dependency list of the
// first dependency of the group whose rhs holds it.
struct RhsColumn {
  std::uint32_t column;
  std::uint32_t position;
};

// The dependencies with one lhs, by columns: lhs sorted without repeats; rhs
// the union of their rhs columns without the lhs ones (those never change).
struct DependencyGroup {
  std::vector<std::uint32_t> lhs;
  std::vector<RhsColumn> rhs;
};

// Two rows that agree on every lhs column of a group: their rhs cells are to
// be merged. The two rows always differ.
struct Agreement {
  std::uint32_t row;
  std::uint32_t other;
  std::uint32_t group;
};

// The first cell of a symbol in a column, while its starting cells are materialized.
struct SymbolSlot {
  Symbol symbol = 0;
  Node node = kNoNode;

  static std::uint64_t hashOf(Symbol s) { return mixBits(static_cast<std::uint32_t>(s)); }
  std::uint64_t hash() const { return hashOf(symbol); }
  bool isEmpty() const { return node == kNoNode; }
};

// ---------------------------------------------------------------------------
// CellStore: the node of each materialized cell, by row and column.
//
// Invariants:
//  1. A cell has at most one node and keeps it for the whole chase.
//  2. A sparse column lists its cells in `sparse` and has each in the shared
//     table; a dense column has them in `dense`, by row, and none in the table.
//  3. A column turns dense once it holds more than kDenseMinCells cells and
//     more than one cell per kDenseRowShare rows, and then stays dense.
class CellStore {
 public:
  CellStore(std::size_t rows, std::size_t columns) : rowCount_(rows), columns_(columns) {}

  /// The node of the cell, or kNoNode when it is not materialized.
  Node find(std::uint32_t row, std::uint32_t column) const {
    const Column& cells = columns_[column];
    return cells.dense.empty() ? findSparse(row, column) : cells.dense[row];
  }
  /// Records `node` as the node of a cell that had none.
  void add(std::uint32_t row, std::uint32_t column, Node node);
  /// Readies an empty column for `cells` cells: dense at once when that many would make it so.
  void reserve(std::uint32_t column, std::size_t cells);
  /// The column's cells as (row, node), in no particular order.
  std::vector<std::pair<std::uint32_t, Node>> cellsOf(std::uint32_t column) const;
  /// The same in ascending row order.
  std::vector<std::pair<std::uint32_t, Node>> cellsInRowOrder(std::uint32_t column) const;
  /// How many cells of the column are materialized.
  std::size_t count(std::uint32_t column) const { return columns_[column].size; }

 private:
  // A sparse cell costs 40 to 80 bytes: a 16-byte slot of the shared table at
  // a load between 1/4 and 1/2, and 8 to 16 bytes in the column's list. A
  // dense column costs 4 bytes per row, whatever it holds. At one cell per 8
  // rows the sparse form already takes 5 to 10 bytes per row, so the switch
  // never costs memory, and every later lookup is one array access instead of
  // a hash probe. A column of at most 64 cells stays sparse however few rows
  // there are: it is a few cache lines either way, and tableaux of few rows
  // do not each get an array per column.
  static constexpr std::size_t kDenseMinCells = 64;
  static constexpr std::size_t kDenseRowShare = 8;

  struct Entry {
    std::uint64_t key = UINT64_MAX;  // column << 32 | row
    Node node = kNoNode;

    std::uint64_t hash() const { return mixBits(key); }
    bool isEmpty() const { return key == UINT64_MAX; }
  };
  struct Column {
    std::vector<std::pair<std::uint32_t, Node>> sparse;  // (row, node), while sparse
    std::vector<Node> dense;                             // by row; empty while sparse
    std::size_t size = 0;
  };

  static std::uint64_t keyOf(std::uint32_t row, std::uint32_t column) {
    return std::uint64_t{column} << 32 | row;
  }
  bool isDenseSize(std::size_t cells) const {
    return cells > kDenseMinCells && cells > rowCount_ / kDenseRowShare;
  }
  Node findSparse(std::uint32_t row, std::uint32_t column) const;
  void turnDense(std::uint32_t column);

  const std::size_t rowCount_;
  std::vector<Column> columns_;
  LinearTable<Entry> table_;  // the cells of sparse columns
};

// ---------------------------------------------------------------------------
// CellClasses: the classes of materialized cells, a union-find forest over
// their nodes (union by size, path halving).
//
// Invariants:
//  1. Nodes are numbered 0, 1, ... in the order their cells are
//     materialized: a node at or above a count taken earlier is newer.
//  2. A class lies within one column: only cells of one column are joined.
//  3. At a root, `size` is the number of members and `label` the least
//     starting symbol among them, which is the symbol every member holds now.
//  4. `next` links the members of each class in one cycle.
class CellClasses {
 public:
  /// A new class of one cell of `row` holding `symbol`; returns its node.
  Node add(std::uint32_t row, Symbol symbol);
  /// The root of the node's class.
  Node find(Node node);
  /// Joins the class of root `absorbed` into that of root `survivor`, which stays the root.
  void join(Node survivor, Node absorbed);

  /// How many nodes there are: the number the next node gets.
  std::size_t count() const { return parent_.size(); }
  std::uint32_t size(Node root) const { return size_[root]; }
  Symbol label(Node root) const { return label_[root]; }
  std::uint32_t rowOf(Node node) const { return row_[node]; }
  /// The next member of the node's class; walking on leads back to the node.
  Node nextMember(Node node) const { return next_[node]; }

 private:
  std::vector<Node> parent_;
  std::vector<std::uint32_t> size_;  // for roots
  std::vector<Symbol> label_;        // for roots
  std::vector<Node> next_;
  std::vector<std::uint32_t> row_;
};

// ---------------------------------------------------------------------------
// KeyTable: for each group whose lhs holds two or more columns, rows entered
// under their keys (the roots of their lhs cells), so that two rows that
// agree on the lhs meet in one slot.
//
// Invariants:
//  1. An entry (group, row) exists only for a row with a cell in every lhs
//     column of the group, and its key is the roots of those cells now:
//     before a root stops being one, the entries whose keys hold it are taken
//     out (takeOut), and after the join they are entered again (putBack).
//  2. No two entries of a group have one key. A row that finds its key taken
//     goes onto the worklist with the entry's row and is not entered: it is in
//     that row's classes in every lhs column, and classes only grow, so the
//     two keep one key for good and the entry stands for both.
//  3. Each entry has a live registration, which has a use at each lhs cell
//     of its row: walking the members of a class reaches every entry whose
//     key holds the class's root. The registration of a row that was paired
//     when put back is dead; its uses are dropped when next walked.
//  4. An entry keeps the first two roots of its key: a key of two roots is
//     compared in place, without looking up the other row's cells (the
//     two-root short key), and a longer one is rejected in place when those
//     two differ.
//  5. A row has been entered under a group, or paired, as soon as it has a
//     cell in every lhs column and either the driver has entered the rows of
//     the group's sparsest column once or a merge has materialized the row's
//     last lhs cell (enterNewCell), whichever came first.
class KeyTable {
 public:
  KeyTable(const CellStore& cells, CellClasses& classes, const std::vector<DependencyGroup>& groups,
           std::vector<Agreement>& worklist, std::size_t rows, std::size_t columns);

  /// True when the lhs of some group of two or more columns holds `column`.
  bool holds(std::uint32_t column) const { return !holding_[column].empty(); }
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
  static constexpr std::uint32_t kNoUse = UINT32_MAX;
  enum class Outcome { kEntered, kPaired, kAlreadyEntered };

  // Above this many groups on one column, the new-cell lookup goes through
  // the row's own held columns when they are fewer (see enterNewCell).
  static constexpr std::size_t kManyGroupsOnAColumn = 16;

  bool keyOf(std::uint32_t row, std::uint32_t group);
  bool otherKeyOf(std::uint32_t row, std::uint32_t group);
  std::uint64_t hashOfKey(std::uint32_t group) const;
  Outcome insertOrPair(std::uint32_t row, std::uint32_t group, std::uint64_t hash);
  void addRegistration(std::uint32_t row, std::uint32_t group, std::uint64_t hash);

  const CellStore& cells_;
  CellClasses& classes_;
  const std::vector<DependencyGroup>& groups_;
  std::vector<Agreement>& worklist_;
  std::vector<std::vector<std::uint32_t>> holding_;  // by column: groups whose lhs holds it
  // (column, the least other lhs column) of each group, once per lhs column, sorted.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pairs_;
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

// ---------------------------------------------------------------------------
// Chase: the driver. Walks each group once to pair the rows that agree on
// its lhs at the start, and merges the rhs cells of every pair on the
// worklist; each merge queues the pairs that it makes agree.
//
// Invariants (once the worklist is drained):
//  1. For a group whose lhs is one column, the rows of every class of that
//     column have been paired so that their rhs classes are one.
//  2. For a group of a longer lhs, every row with a cell in each lhs column
//     has been entered or paired (KeyTable invariant 5), so two rows with one
//     key have been paired.
//  3. For the group of the empty lhs, every row has been paired with row 0.
class Chase {
 public:
  Chase(const Tableau& start, std::vector<DependencyGroup> groups, ChaseObserver* observer);

  void run() {
    for (std::uint32_t g = 0; g < groups_.size(); ++g) pairRowsAgreeingAtTheStart(g);
  }
  /// The chased tableau: referenced columns from their classes, others as they were.
  Tableau result();

 private:
  Node materialize(std::uint32_t row, std::uint32_t column, Symbol symbol);
  Node findOrMaterialize(std::uint32_t row, std::uint32_t column);
  void materializeStartingCells(std::uint32_t column);
  void pairRowsAgreeingAtTheStart(std::uint32_t group);
  void mergeQueuedPairs();
  void merge(std::uint32_t column, std::uint32_t rowA, std::uint32_t rowB, std::uint32_t position);

  const Tableau& start_;
  ChaseObserver* const observer_;
  const std::size_t rowCount_;
  const std::vector<DependencyGroup> groups_;
  std::vector<std::uint32_t> singleLhsGroup_;  // by column: the group whose lhs is it alone
  std::vector<bool> referenced_;               // by column
  std::vector<Agreement> worklist_;
  CellStore cells_;
  CellClasses classes_;
  KeyTable keys_;
};

// ---------------------------------------------------------------------------
// CellStore

Node CellStore::findSparse(std::uint32_t row, std::uint32_t column) const {
  const std::uint64_t key = keyOf(row, column);
  const Entry* entry = table_.find(mixBits(key), [key](const Entry& e) { return e.key == key; });
  return entry == nullptr ? kNoNode : entry->node;
}

void CellStore::add(std::uint32_t row, std::uint32_t column, Node node) {
  Column& cells = columns_[column];
  ++cells.size;
  if (!cells.dense.empty()) {
    cells.dense[row] = node;
    return;
  }
  table_.insert({keyOf(row, column), node});
  cells.sparse.emplace_back(row, node);
  if (isDenseSize(cells.size)) turnDense(column);
}

void CellStore::reserve(std::uint32_t column, std::size_t cells) {
  if (isDenseSize(cells)) turnDense(column);
}

void CellStore::turnDense(std::uint32_t column) {
  Column& cells = columns_[column];
  cells.dense.assign(rowCount_, kNoNode);
  for (const auto& [row, node] : cells.sparse) {
    const std::uint64_t key = keyOf(row, column);
    table_.erase(table_.find(mixBits(key), [key](const Entry& e) { return e.key == key; }));
    cells.dense[row] = node;
  }
  cells.sparse = {};
}

std::vector<std::pair<std::uint32_t, Node>> CellStore::cellsInRowOrder(std::uint32_t column) const {
  std::vector<std::pair<std::uint32_t, Node>> cells = cellsOf(column);
  if (columns_[column].dense.empty()) std::sort(cells.begin(), cells.end());
  return cells;
}

std::vector<std::pair<std::uint32_t, Node>> CellStore::cellsOf(std::uint32_t column) const {
  const Column& cells = columns_[column];
  if (cells.dense.empty()) return cells.sparse;
  std::vector<std::pair<std::uint32_t, Node>> result;
  result.reserve(cells.size);
  for (std::uint32_t r = 0; r < cells.dense.size(); ++r) {
    if (cells.dense[r] != kNoNode) result.emplace_back(r, cells.dense[r]);
  }
  return result;
}

// ---------------------------------------------------------------------------
// CellClasses

Node CellClasses::add(std::uint32_t row, Symbol symbol) {
  // Nodes are numbered by 32-bit integers; more cells than that are more
  // memory than a run can have.
  if (parent_.size() >= static_cast<std::size_t>(INT32_MAX)) throw std::bad_alloc();
  const Node node = static_cast<Node>(parent_.size());
  parent_.push_back(node);
  size_.push_back(1);
  label_.push_back(symbol);
  next_.push_back(node);
  row_.push_back(row);
  return node;
}

Node CellClasses::find(Node node) {
  while (parent_[node] != node) {
    parent_[node] = parent_[parent_[node]];
    node = parent_[node];
  }
  return node;
}

void CellClasses::join(Node survivor, Node absorbed) {
  parent_[absorbed] = survivor;
  size_[survivor] += size_[absorbed];
  label_[survivor] = std::min(label_[survivor], label_[absorbed]);
  std::swap(next_[survivor], next_[absorbed]);  // splices the two member cycles
}

// ---------------------------------------------------------------------------
// KeyTable

KeyTable::KeyTable(const CellStore& cells, CellClasses& classes,
                   const std::vector<DependencyGroup>& groups, std::vector<Agreement>& worklist,
                   std::size_t rows, std::size_t columns)
    : cells_(cells), classes_(classes), groups_(groups), worklist_(worklist), holding_(columns) {
  for (std::uint32_t g = 0; g < groups_.size(); ++g) {
    const std::vector<std::uint32_t>& lhs = groups_[g].lhs;
    if (lhs.size() < 2) continue;
    for (const std::uint32_t c : lhs) {
      holding_[c].push_back(g);
      const std::uint32_t partner = c == lhs[0] ? lhs[1] : lhs[0];
      pairs_.emplace_back(std::uint64_t{c} << 32 | partner, g);
    }
  }
  std::sort(pairs_.begin(), pairs_.end());
  for (const std::vector<std::uint32_t>& groupsOfColumn : holding_) {
    rowsIndexed_ = rowsIndexed_ || groupsOfColumn.size() > kManyGroupsOnAColumn;
  }
  if (rowsIndexed_) heldColumnsOfRow_.resize(rows);
}

std::uint32_t KeyTable::sparsestColumn(std::uint32_t group) const {
  const std::vector<std::uint32_t>& lhs = groups_[group].lhs;
  return *std::min_element(lhs.begin(), lhs.end(), [&](std::uint32_t a, std::uint32_t b) {
    return cells_.count(a) < cells_.count(b);
  });
}

void KeyTable::noteCell(std::uint32_t row, std::uint32_t column) {
  if (rowsIndexed_) heldColumnsOfRow_[row].push_back(column);
}

// The roots of the row's lhs cells into `key_` and the cells into
// `keyNodes_`, or false when one of the cells is not materialized.
bool KeyTable::keyOf(std::uint32_t row, std::uint32_t group) {
  key_.clear();
  keyNodes_.clear();
  for (const std::uint32_t c : groups_[group].lhs) {
    const Node node = cells_.find(row, c);
    if (node == kNoNode) return false;
    keyNodes_.push_back(node);
    key_.push_back(classes_.find(node));
  }
  return true;
}

// The same into `otherKey_`, for the row of an entry being compared.
bool KeyTable::otherKeyOf(std::uint32_t row, std::uint32_t group) {
  otherKey_.clear();
  for (const std::uint32_t c : groups_[group].lhs) {
    const Node node = cells_.find(row, c);
    if (node == kNoNode) return false;
    otherKey_.push_back(classes_.find(node));
  }
  return true;
}

std::uint64_t KeyTable::hashOfKey(std::uint32_t group) const {
  std::uint64_t h = mixBits(group);
  for (const Node root : key_) h = mixBits(h ^ static_cast<std::uint32_t>(root));
  return h;
}

// Adds an entry for the row under `key_`, or finds the entry that has that
// key and pairs the two rows.
KeyTable::Outcome KeyTable::insertOrPair(std::uint32_t row, std::uint32_t group,
                                         std::uint64_t hash) {
  const Entry entry{hash, group, row, {key_[0], key_[1]}};
  bool own = false;
  const Entry* match = table_.findOrInsert(
      hash,
      [&](const Entry& other) {
        if (other.group != group) return false;
        // The row's own entry, from a merge that completed its lhs cells
        // before the group's walk reached it: the predicate notes that in
        // `own`, and accepting the entry ends the search.
        if (other.row == row) return own = true;
        if (other.roots[0] != entry.roots[0] || other.roots[1] != entry.roots[1]) return false;
        return key_.size() == 2 || (otherKeyOf(other.row, group) && otherKey_ == key_);
      },
      entry);
  if (match == nullptr) return Outcome::kEntered;
  if (own) return Outcome::kAlreadyEntered;
  worklist_.push_back({row, match->row, group});
  return Outcome::kPaired;
}

void KeyTable::addRegistration(std::uint32_t row, std::uint32_t group, std::uint64_t hash) {
  // Registrations and uses are numbered by 32-bit integers, like nodes.
  if (uses_.size() + keyNodes_.size() >= kNoUse) throw std::bad_alloc();
  const auto registration = static_cast<std::uint32_t>(registrations_.size());
  registrations_.push_back({hash, group, row, true});
  if (firstUse_.size() < classes_.count()) firstUse_.resize(classes_.count(), kNoUse);
  for (const Node node : keyNodes_) {
    uses_.push_back({registration, firstUse_[node]});
    firstUse_[node] = static_cast<std::uint32_t>(uses_.size() - 1);
  }
}

void KeyTable::enter(std::uint32_t row, std::uint32_t group) {
  if (!keyOf(row, group)) return;
  const std::uint64_t hash = hashOfKey(group);
  if (insertOrPair(row, group, hash) == Outcome::kEntered) addRegistration(row, group, hash);
}

// The groups to try are those whose lhs holds `column`. When there are many
// and the row has cells in few held columns, only the groups listed under
// (column, one of those columns) can have all their lhs cells: each group is
// listed under its least other lhs column, so none is tried twice.
void KeyTable::enterNewCell(std::uint32_t row, std::uint32_t column) {
  const std::vector<std::uint32_t>& groups = holding_[column];
  if (!rowsIndexed_ || groups.size() <= heldColumnsOfRow_[row].size()) {
    for (const std::uint32_t g : groups) enter(row, g);
    return;
  }
  const auto byKey = [](const std::pair<std::uint64_t, std::uint32_t>& listed, std::uint64_t key) {
    return listed.first < key;
  };
  for (const std::uint32_t other : heldColumnsOfRow_[row]) {
    if (other == column) continue;
    const std::uint64_t key = std::uint64_t{column} << 32 | other;
    for (auto it = std::lower_bound(pairs_.begin(), pairs_.end(), key, byKey);
         it != pairs_.end() && it->first == key; ++it) {
      enter(row, it->second);
    }
  }
}

void KeyTable::takeOut(Node root) {
  if (firstUse_.size() < classes_.count()) firstUse_.resize(classes_.count(), kNoUse);
  Node member = root;
  do {
    std::uint32_t* link = &firstUse_[member];
    while (*link != kNoUse) {
      Use& use = uses_[*link];
      const Registration& registration = registrations_[use.registration];
      if (!registration.live) {
        *link = use.next;  // drops the use of a dead registration
        continue;
      }
      Entry* entry = table_.find(registration.keyHash, [&](const Entry& e) {
        return e.group == registration.group && e.row == registration.row;
      });
      if (entry != nullptr) table_.erase(entry);
      takenOut_.push_back(use.registration);
      link = &use.next;
    }
    member = classes_.nextMember(member);
  } while (member != root);
}

void KeyTable::putBack() {
  for (const std::uint32_t r : takenOut_) {
    const std::uint32_t row = registrations_[r].row;
    const std::uint32_t group = registrations_[r].group;
    keyOf(row, group);  // true: cells are never taken away
    const std::uint64_t hash = hashOfKey(group);
    if (insertOrPair(row, group, hash) == Outcome::kEntered) {
      registrations_[r].keyHash = hash;
    } else {
      registrations_[r].live = false;
    }
  }
  takenOut_.clear();
}

// ---------------------------------------------------------------------------
// Chase

Chase::Chase(const Tableau& start, std::vector<DependencyGroup> groups, ChaseObserver* observer)
    : start_(start),
      observer_(observer),
      rowCount_(start.rowCount()),
      groups_(std::move(groups)),
      singleLhsGroup_(start.columnCount(), kNoGroup),
      referenced_(start.columnCount(), false),
      cells_(start.rowCount(), start.columnCount()),
      keys_(cells_, classes_, groups_, worklist_, start.rowCount(), start.columnCount()) {
  for (std::uint32_t g = 0; g < groups_.size(); ++g) {
    const std::vector<std::uint32_t>& lhs = groups_[g].lhs;
    if (lhs.size() == 1) singleLhsGroup_[lhs[0]] = g;
    for (const std::uint32_t c : lhs) referenced_[c] = true;
    for (const RhsColumn& rhs : groups_[g].rhs) referenced_[rhs.column] = true;
  }
  for (std::uint32_t c = 0; c < referenced_.size(); ++c) {
    if (referenced_[c]) materializeStartingCells(c);
  }
}

Tableau Chase::result() {
  std::vector<StoredCell> cells;
  std::vector<std::size_t> starts = {0};
  for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
    if (!referenced_[c]) {
      const std::span<const StoredCell> stored = start_.storedCells(c);
      cells.insert(cells.end(), stored.begin(), stored.end());
    } else {
      for (const auto& [row, node] : cells_.cellsInRowOrder(c)) {
        cells.push_back({row, classes_.label(classes_.find(node))});
      }
    }
    starts.push_back(cells.size());
  }
  return Tableau::fromColumns(rowCount_, std::move(cells), std::move(starts));
}

Node Chase::materialize(std::uint32_t row, std::uint32_t column, Symbol symbol) {
  const Node node = classes_.add(row, symbol);
  cells_.add(row, column, node);
  if (keys_.holds(column)) keys_.noteCell(row, column);
  return node;
}

Node Chase::findOrMaterialize(std::uint32_t row, std::uint32_t column) {
  const Node node = cells_.find(row, column);
  return node != kNoNode ? node : materialize(row, column, Tableau::rowSymbol(row));
}

// Stored cells, plus the cells whose row symbol a stored cell also holds;
// cells with equal symbols start in one class.
void Chase::materializeStartingCells(std::uint32_t column) {
  const std::span<const StoredCell> stored = start_.storedCells(column);
  cells_.reserve(column, stored.size());
  for (const StoredCell& cell : stored) materialize(cell.row, column, cell.symbol);
  for (const StoredCell& cell : stored) {
    if (cell.symbol < 1 || static_cast<std::size_t>(cell.symbol) > rowCount_) continue;
    const std::uint32_t owner = static_cast<std::uint32_t>(cell.symbol - 1);
    if (cells_.find(owner, column) == kNoNode) materialize(owner, column, cell.symbol);
  }
  // Cells with one symbol join the class of the first of them.
  // A table of its own per column: one left large by a column of many
  // symbols would cost its size again for every later column.
  LinearTable<SymbolSlot> firstWithSymbol;
  for (const auto& [row, node] : cells_.cellsOf(column)) {
    const Symbol symbol = classes_.label(node);
    const SymbolSlot* first = firstWithSymbol.findOrInsert(
        SymbolSlot::hashOf(symbol), [&](const SymbolSlot& s) { return s.symbol == symbol; },
        {symbol, node});
    if (first == nullptr) continue;
    Node a = classes_.find(first->node);
    Node b = node;  // a root: a new cell joins nothing before this
    if (classes_.size(a) < classes_.size(b)) std::swap(a, b);
    classes_.join(a, b);
  }
}

// Pairs the rows that agree on the group's lhs in the starting classes,
// merging as it goes so that the worklist stays short; the pairs that later
// merges make agree are queued by those merges.
void Chase::pairRowsAgreeingAtTheStart(std::uint32_t group) {
  const std::vector<std::uint32_t>& lhs = groups_[group].lhs;
  if (lhs.size() >= 2) {
    // Only rows with a cell in every lhs column can agree; start from the sparsest.
    for (const auto& [row, node] : cells_.cellsOf(keys_.sparsestColumn(group))) {
      keys_.enter(row, group);
      mergeQueuedPairs();
    }
    return;
  }
  // With an empty lhs every row agrees with row 0; with one column, rows agree
  // when their cells share a class: each is paired with its class's root.
  // Pairs stay agreeing as classes grow, and a join of two classes queues its
  // own pair, so the pairs are taken once and merged column by column, one
  // column's cells after another's as with separate dependencies.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  if (lhs.empty()) {
    for (std::uint32_t r = 1; r < rowCount_; ++r) pairs.emplace_back(r, 0);
  } else {
    for (const auto& [row, node] : cells_.cellsOf(lhs[0])) {
      const std::uint32_t rootRow = classes_.rowOf(classes_.find(node));
      if (rootRow != row) pairs.emplace_back(row, rootRow);
    }
  }
  for (const RhsColumn& rhs : groups_[group].rhs) {
    for (const auto& [row, other] : pairs) {
      merge(rhs.column, row, other, rhs.position);
      mergeQueuedPairs();
    }
  }
}

void Chase::mergeQueuedPairs() {
  while (!worklist_.empty()) {
    const Agreement agreement = worklist_.back();
    worklist_.pop_back();
    for (const RhsColumn& rhs : groups_[agreement.group].rhs) {
      merge(rhs.column, agreement.row, agreement.other, rhs.position);
    }
  }
}

// Joins the classes of the two rows' cells in `column`, and queues or enters
// what the join makes agree.
void Chase::merge(std::uint32_t column, std::uint32_t rowA, std::uint32_t rowB,
                  std::uint32_t position) {
  // The watermark: nodes numbered from `before` on are cells that this merge
  // materializes (CellClasses invariant 1), at most the two rows' cells in
  // `column`. Each is a class of its own in a row other than the other
  // row's, so the two roots below differ whenever one is new.
  const std::size_t before = classes_.count();
  Node a = classes_.find(findOrMaterialize(rowA, column));
  Node b = classes_.find(findOrMaterialize(rowB, column));
  if (a == b) return;
  if (observer_ != nullptr) {
    const Node larger = classes_.label(a) < classes_.label(b) ? b : a;
    observer_->step({position, rowA, rowB, column, classes_.label(larger),
                     classes_.label(larger == a ? b : a), classes_.size(larger)});
  }
  if (classes_.size(a) < classes_.size(b)) std::swap(a, b);  // b, the smaller, joins a
  // Each class already agrees within itself on the rhs of the group whose
  // lhs is this column alone, so one pair joins the two.
  const std::uint32_t single = singleLhsGroup_[column];
  if (single != kNoGroup) worklist_.push_back({classes_.rowOf(a), classes_.rowOf(b), single});
  if (!keys_.holds(column)) {
    classes_.join(a, b);
    return;
  }
  keys_.takeOut(b);
  classes_.join(a, b);
  keys_.putBack();
  // A new cell held its row symbol, so its row had no key in the groups
  // whose lhs holds this column: it may have one now.
  for (std::size_t node = before; node < classes_.count(); ++node) {
    keys_.enterNewCell(classes_.rowOf(static_cast<Node>(node)), column);
  }
}

// The columns of both sides of every dependency, each side sorted without
// repeats, as spans of one array.
struct SidesByColumn {
  std::vector<std::uint32_t> columns;
  std::vector<std::span<const std::uint32_t>> lhs;  // by position in the list
  std::vector<std::span<const std::uint32_t>> rhs;
};

SidesByColumn sidesByColumn(const DependencyList& dependencies, const AttributeList& attributes,
                            const NameIndex& index) {
  // Every name of every dependency, lhs then rhs, looked up in one go.
  std::vector<std::string_view> names;
  for (const FunctionalDependency& dependency : dependencies) {
    names.insert(names.end(), dependency.lhs.begin(), dependency.lhs.end());
    names.insert(names.end(), dependency.rhs.begin(), dependency.rhs.end());
  }
  const std::vector<std::size_t> found = index.firstOfEach(names);
  SidesByColumn sides;
  sides.columns.resize(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] == attributes.size()) exitWithUnknownNameError();
    sides.columns[i] = static_cast<std::uint32_t>(found[i]);
  }
  std::size_t at = 0;
  const auto nextSide = [&](std::size_t size) {
    const auto first = sides.columns.begin() + static_cast<std::ptrdiff_t>(at);
    std::sort(first, first + static_cast<std::ptrdiff_t>(size));
    const auto last = std::unique(first, first + static_cast<std::ptrdiff_t>(size));
    const std::span<const std::uint32_t> side(sides.columns.data() + at,
                                              static_cast<std::size_t>(last - first));
    at += size;
    return side;
  };
  for (const FunctionalDependency& dependency : dependencies) {
    sides.lhs.push_back(nextSide(dependency.lhs.size()));
    sides.rhs.push_back(nextSide(dependency.rhs.size()));
  }
  return sides;
}

// The group of each dependency: groups are numbered in the order of their
// first dependencies, whose positions go into `firstOfGroup`.
std::vector<std::uint32_t> groupNumbers(const SidesByColumn& sides,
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

// The dependencies by columns, grouped by lhs (as a set of columns), the
// groups in the order of their first dependencies. A group whose rhs columns
// all lie in its lhs changes nothing and is left out. Linear in the number of
// names, but for sorting each side and each group's rhs.
std::vector<DependencyGroup> groupsOf(const DependencyList& dependencies,
                                      const AttributeList& attributes, const NameIndex& index) {
  const SidesByColumn sides = sidesByColumn(dependencies, attributes, index);
  std::vector<std::uint32_t> firstOfGroup;
  const std::vector<std::uint32_t> groupOf = groupNumbers(sides, firstOfGroup);
  // The positions of each group together, in list order (a counting sort).
  std::vector<std::uint32_t> groupStart(firstOfGroup.size() + 1, 0);
  for (const std::uint32_t g : groupOf) ++groupStart[g + 1];
  for (std::size_t g = 0; g < firstOfGroup.size(); ++g) groupStart[g + 1] += groupStart[g];
  std::vector<std::uint32_t> byGroup(groupOf.size());
  std::vector<std::uint32_t> fill(groupStart.begin(), groupStart.end() - 1);
  for (std::uint32_t p = 0; p < groupOf.size(); ++p) byGroup[fill[groupOf[p]]++] = p;
  // Each group's rhs columns once, with the first position that names them;
  // none of its lhs.
  std::vector<DependencyGroup> groups;
  std::vector<std::uint32_t> lastGroupOf(attributes.size(), kNoGroup);  // by column
  for (std::uint32_t g = 0; g < firstOfGroup.size(); ++g) {
    const std::span<const std::uint32_t> lhs = sides.lhs[firstOfGroup[g]];
    std::vector<RhsColumn> rhs;
    for (std::uint32_t i = groupStart[g]; i < groupStart[g + 1]; ++i) {
      for (const std::uint32_t c : sides.rhs[byGroup[i]]) {
        if (lastGroupOf[c] == g || std::binary_search(lhs.begin(), lhs.end(), c)) continue;
        lastGroupOf[c] = g;
        rhs.push_back({c, byGroup[i]});
      }
    }
    if (rhs.empty()) continue;
    std::sort(rhs.begin(), rhs.end(),
              [](const RhsColumn& x, const RhsColumn& y) { return x.column < y.column; });
    groups.push_back({{lhs.begin(), lhs.end()}, std::move(rhs)});
  }
  return groups;
}

}  // namespace

void exitWithUnknownNameError() {
  std::cout << "error" << std::endl;
  std::exit(-1);
}

void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes) {
  // With fewer than two rows no pair of rows exists, and without dependencies
  // no name is looked up: nothing changes.
  if (tableau.rowCount() < 2 || dependencies.empty()) return;
  chaseToFixpoint(tableau, dependencies, attributes, NameIndex(attributes));
}

void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes, const NameIndex& index,
                     ChaseObserver* observer) {
  if (tableau.rowCount() < 2 || dependencies.empty()) return;
  std::vector<DependencyGroup> groups = groupsOf(dependencies, attributes, index);
  if (groups.empty()) return;
  Chase chase(tableau, std::move(groups), observer);
  chase.run();
  tableau = chase.result();
}
