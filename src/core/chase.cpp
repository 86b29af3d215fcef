// The worklist chase, in four parts:
//
//   CellStore    where each materialized cell's node is: sparse until dense
//                (cell_classes.h);
//   CellClasses  the classes of cells of each column: union-find with
//                labels and, where needed, member cycles (cell_classes.h);
//   KeyTable     rows entered under their lhs classes, for lhs of two or more
//                columns (key_table.h);
//   Chase        the driver, here: the stages of dependency groups, the
//                worklist of agreeing pairs of rows, and the merge that keeps
//                the other three in step.
//
// A cell takes part once it is materialized: a stored cell of the starting
// tableau, a cell whose row symbol another cell of its column also holds, or
// a cell that a merge reaches. Every other cell holds its row symbol, which
// no other cell of its column holds, so it cannot agree with another row and
// never changes.
//
// Two orders of work, one fixpoint. Told to an observer, the steps come in
// the order that the explanation shows: every group in list order, each
// group's rows entered from the start, new cells entered under every group
// at once. Without an observer the groups go stage by stage
// (dependency_groups.h): a group that no other group of its stage feeds is
// walked once, over columns that no later merge changes, and keeps nothing
// afterwards; only the groups of a stage that feeds itself keep their rows
// registered while the stage lasts.

#include "core/chase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cell_classes.h"
#include "core/dependency_groups.h"
#include "core/hashing.h"
#include "core/key_table.h"
#include "core/linear_table.h"
#include "core/name_index.h"
#include "core/stage_walks.h"

namespace {

// The first cell of a symbol in a column, while its starting cells are materialized.
struct SymbolSlot {
  Symbol symbol = 0;
  Node node = kNoNode;

  static std::uint64_t hashOf(Symbol s) { return mixBits(static_cast<std::uint32_t>(s)); }
  std::uint64_t hash() const { return hashOf(symbol); }
  bool isEmpty() const { return node == kNoNode; }
};

// The steps told to an observer at once, past its whole ones: few enough that the batch
// stays in the cache between the chase's writes and the observer's reads.
constexpr std::size_t kPlacesPerBatch = 2048;

// Above this many keys, a walk's table is dropped rather than emptied.
constexpr std::size_t kKeysErasedOneByOne = 64;

// The first row met with a key, while a walk pairs rows by key.
struct KeySlot {
  std::uint64_t keyHash = 0;
  std::uint32_t row = UINT32_MAX;
  std::size_t keyAt = 0;  // the key's roots in Chase::walkKeys_

  std::uint64_t hash() const { return keyHash; }
  bool isEmpty() const { return row == UINT32_MAX; }
};

// Whether `tableau` stores the cell, and if so its symbol.
bool storedCellOf(const Tableau& tableau, std::uint32_t row, std::uint32_t column, Symbol& symbol) {
  const std::span<const StoredCell> cells = tableau.storedCells(column);
  const auto it = std::partition_point(cells.begin(), cells.end(),
                                       [row](const StoredCell& cell) { return cell.row < row; });
  if (it == cells.end() || it->row != row) return false;
  symbol = it->symbol;
  return true;
}

// The groups to chase in turn, stage by stage.
struct ChasePlan {
  ChaseStages stages;
  bool inListOrder = false;  // one stage of every group, all in the KeyTable from the start

  // Whether merges of the stage can change what its own groups agree on.
  bool feedsItself(std::span<const std::uint32_t> stage) const {
    return inListOrder || stage.size() > 1;
  }
};

ChasePlan planOf(const std::vector<DependencyGroup>& groups, std::size_t columns,
                 bool inListOrder) {
  ChasePlan plan;
  plan.inListOrder = inListOrder;
  if (!inListOrder) {
    plan.stages = chaseStages(groups, columns);
    return plan;
  }
  for (std::uint32_t g = 0; g < groups.size(); ++g) plan.stages.groups.push_back(g);
  plan.stages.starts.push_back(groups.size());
  return plan;
}

// Whether some stage that feeds itself holds a group of two or more lhs
// columns: only such a group can go to the KeyTable, which walks the members
// of a class.
bool needsMembers(const ChasePlan& plan, const std::vector<DependencyGroup>& groups) {
  for (std::size_t s = 0; s < plan.stages.size(); ++s) {
    const std::span<const std::uint32_t> stage = plan.stages[s];
    if (!plan.feedsItself(stage)) continue;
    for (const std::uint32_t g : stage) {
      if (groups[g].lhs.size() >= 2) return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Chase: the driver. Walks each group once to pair the rows that agree on
// its lhs when the walk comes, and merges the rhs cells of every pair on the
// worklist; each merge queues the pairs that it makes agree among the groups
// of the stage.
//
// Invariants (once the worklist is drained after a stage's walks), for the
// groups of that stage and, as no later stage changes their lhs columns, for
// good:
//  1. For a group whose lhs is one column, the rows of every class of that
//     column have been paired so that their rhs classes are one.
//  2. For a group of a longer lhs, every row with a cell in each lhs column
//     has been entered or paired (KeyTable invariant 5), so two rows with one
//     key have been paired.
//  3. For the group of the empty lhs, every row has been paired with row 0.
class Chase {
 public:
  Chase(const Tableau& start, DependencyGroups groups, ChaseObserver* observer);
  Chase(const Chase&) = delete;  // groups_ refers to groupList_
  Chase& operator=(const Chase&) = delete;

  void run();
  /// The chased tableau: referenced columns from their classes, others as they were.
  Tableau result();
  /// Calls visit(row, column, symbol) for each cell of result() in its order, without it.
  void forEachResultCell(const std::function<void(std::uint32_t, std::uint32_t, Symbol)>& visit);
  /// The cells of result() in `column`, in ascending rows, into `cells`, without it.
  void resultColumn(std::uint32_t column, std::vector<StoredCell>& cells);
  std::size_t resultCellCount(std::uint32_t column) const {
    return referenced_[column] ? cells_.count(column) : start_.storedCells(column).size();
  }
  /// Whether result() stores the cell, and if so its symbol, without it.
  bool resultCell(std::uint32_t row, std::uint32_t column, Symbol& symbol);
  /// The first row that the chase made all 0, or the row count: without the chased tableau.
  std::size_t firstDistinguishedRow();
  /// Each row's zeros in result() and, when asked, its changed cells, without it.
  void countByRow(std::vector<std::size_t>& zeros, std::vector<std::uint32_t>* changed);
  /// How many steps the chase took: the joins of two classes by merges.
  std::size_t steps() const { return steps_; }

 private:
  void beginStage(std::span<const std::uint32_t> stage);
  void endStage(std::span<const std::uint32_t> stage);
  void tell(Node a, Node b, std::uint32_t position, std::uint32_t rowA, std::uint32_t rowB,
            std::uint32_t column);
  void tellPlaces();
  Node materialize(std::uint32_t row, std::uint32_t column, Symbol symbol);
  Node findOrMaterialize(std::uint32_t row, std::uint32_t column);
  void materializeStartingCells(std::uint32_t column);
  void walk(std::uint32_t group);
  void countOrderReaders();
  void walked(std::uint32_t group);
  bool keysFollowMerges(std::uint32_t group);
  void pairRowsByKey(std::uint32_t group,
                     std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs);
  void mergeQueuedPairs();
  void merge(std::uint32_t column, std::uint32_t rowA, std::uint32_t rowB, std::uint32_t position);

  const Tableau& start_;
  ChaseObserver* const observer_;
  const std::size_t wholeSteps_;   // the observer's first steps told whole, the rest by place
  std::vector<StepPlace> places_;  // the steps not yet told, fewer than kPlacesPerBatch
  const std::size_t rowCount_;
  const DependencyGroups groupList_;
  const std::vector<DependencyGroup>& groups_;  // groupList_'s
  const ChasePlan plan_;
  std::vector<std::uint32_t> singleLhsGroup_;  // by column: the stage's group whose lhs is it alone
  std::vector<bool> referenced_;               // by column
  // By column, in list order: the groups yet to be walked whose lhs holds it,
  // the only readers of the order of its cells once its starting cells are in.
  std::vector<std::uint32_t> orderReaders_;
  std::vector<Agreement> worklist_;
  std::size_t steps_ = 0;
  CellStore cells_;
  CellClasses classes_;
  KeyTable keys_;
  StageWalks walks_;
  // Scratch, empty between uses: the first cell of each symbol while a
  // column's cells are materialized; the pairs of a walk; the first row of
  // each key and the keys, while a walk pairs rows by key.
  LinearTable<SymbolSlot> firstWithSymbol_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> walkPairs_;
  LinearTable<KeySlot> firstOfKey_;
  std::vector<Node> walkKeys_;
};

Chase::Chase(const Tableau& start, DependencyGroups groups, ChaseObserver* observer)
    : start_(start),
      observer_(observer),
      wholeSteps_(observer != nullptr ? observer->wholeSteps() : SIZE_MAX),
      rowCount_(start.rowCount()),
      groupList_(std::move(groups)),
      groups_(groupList_.groups),
      plan_(planOf(groups_, start.columnCount(), observer != nullptr)),
      singleLhsGroup_(start.columnCount(), kNoGroup),
      referenced_(start.columnCount(), false),
      cells_(start.rowCount(), start.columnCount(), plan_.inListOrder),
      classes_(needsMembers(plan_, groups_)),
      keys_(cells_, classes_, groups_, worklist_, start.rowCount(), start.columnCount()),
      walks_(groups_, start.columnCount()) {
  if (wholeSteps_ != SIZE_MAX) places_.reserve(kPlacesPerBatch);
  for (const DependencyGroup& group : groups_) {
    for (const std::uint32_t c : group.lhs) referenced_[c] = true;
    for (const RhsColumn& rhs : group.rhs) referenced_[rhs.column] = true;
  }
  // In list order the one stage is under way while the starting cells are
  // materialized, so that the KeyTable notes them in that order.
  if (plan_.inListOrder) beginStage(plan_.stages[0]);
  for (std::uint32_t c = 0; c < referenced_.size(); ++c) {
    if (referenced_[c]) materializeStartingCells(c);
  }
  if (plan_.inListOrder) countOrderReaders();
}

void Chase::run() {
  for (std::size_t s = 0; s < plan_.stages.size(); ++s) {
    const std::span<const std::uint32_t> stage = plan_.stages[s];
    if (!plan_.inListOrder) beginStage(stage);
    for (const std::uint32_t g : stage) {
      walk(g);
      if (plan_.inListOrder) walked(g);
    }
    for (std::uint32_t g = walks_.nextDue(); g != kNoGroup; g = walks_.nextDue()) walk(g);
    endStage(stage);
  }
  if (!places_.empty()) tellPlaces();
}

void Chase::beginStage(std::span<const std::uint32_t> stage) {
  for (const std::uint32_t g : stage) {
    if (groups_[g].lhs.size() == 1) singleLhsGroup_[groups_[g].lhs[0]] = g;
  }
  if (plan_.inListOrder) {
    for (const std::uint32_t g : stage) keys_.takeUp(g);
  } else if (plan_.feedsItself(stage)) {
    walks_.begin(stage);
  }
}

void Chase::endStage(std::span<const std::uint32_t> stage) {
  for (const std::uint32_t g : stage) {
    if (groups_[g].lhs.size() == 1) singleLhsGroup_[groups_[g].lhs[0]] = kNoGroup;
  }
  keys_.endStage();
  walks_.end();
}

Tableau Chase::result() {
  // Sized at once: the chased tableau of a large run is a third of its memory.
  std::size_t total = 0;
  for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
    total += referenced_[c] ? cells_.count(c) : start_.storedCells(c).size();
  }
  std::vector<StoredCell> cells;
  cells.reserve(total);
  std::vector<std::size_t> starts = {0};
  for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
    if (!referenced_[c]) {
      const std::span<const StoredCell> stored = start_.storedCells(c);
      cells.insert(cells.end(), stored.begin(), stored.end());
    } else {
      const std::size_t first = cells.size();
      cells_.forEachCell(c, [&](std::uint32_t row, Node node) {
        cells.push_back({row, classes_.label(classes_.find(node))});
      });
      if (cells_.isSparse(c)) {
        std::sort(cells.begin() + static_cast<std::ptrdiff_t>(first), cells.end(),
                  [](const StoredCell& x, const StoredCell& y) { return x.row < y.row; });
      }
    }
    starts.push_back(cells.size());
  }
  return Tableau::fromColumns(rowCount_, std::move(cells), std::move(starts));
}

void Chase::forEachResultCell(
    const std::function<void(std::uint32_t, std::uint32_t, Symbol)>& visit) {
  std::vector<std::pair<std::uint32_t, Node>> sorted;
  for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
    if (!referenced_[c]) {
      for (const StoredCell& cell : start_.storedCells(c)) visit(cell.row, c, cell.symbol);
    } else if (!cells_.isSparse(c)) {
      cells_.forEachCell(c, [&](std::uint32_t row, Node node) {
        visit(row, c, classes_.label(classes_.find(node)));
      });
    } else {
      sorted = cells_.cellsOf(c);
      std::sort(sorted.begin(), sorted.end());
      for (const auto& [row, node] : sorted) visit(row, c, classes_.label(classes_.find(node)));
    }
  }
}

void Chase::resultColumn(std::uint32_t column, std::vector<StoredCell>& cells) {
  cells.clear();
  if (!referenced_[column]) {
    const std::span<const StoredCell> stored = start_.storedCells(column);
    cells.assign(stored.begin(), stored.end());
    return;
  }
  cells.reserve(cells_.count(column));
  cells_.forEachCell(column, [&](std::uint32_t row, Node node) {
    cells.push_back({row, classes_.label(classes_.find(node))});
  });
  if (cells_.isSparse(column)) {
    std::sort(cells.begin(), cells.end(),
              [](const StoredCell& a, const StoredCell& b) { return a.row < b.row; });
  }
}

bool Chase::resultCell(std::uint32_t row, std::uint32_t column, Symbol& symbol) {
  if (!referenced_[column]) return storedCellOf(start_, row, column, symbol);
  const Node node = cells_.find(row, column);
  if (node == kNoNode) return false;
  symbol = classes_.label(classes_.find(node));
  return true;
}

// The first row whose every cell is 0, or the row count.
std::size_t firstAllZeroRow(const std::vector<std::size_t>& zeros, std::size_t columns) {
  return static_cast<std::size_t>(std::find(zeros.begin(), zeros.end(), columns) - zeros.begin());
}

std::size_t Chase::firstDistinguishedRow() {
  std::vector<std::size_t> zeros;
  countByRow(zeros, nullptr);
  return firstAllZeroRow(zeros, start_.columnCount());
}

// The counts read off the classes in node order: the node arrays are read in
// turn, where a walk by column would read them all over (a cascade numbers a
// row's cells one after another). A row's cells are 0 where a column that no
// group names stores 0, and where a materialized cell's class is labelled 0;
// every other cell holds the row's symbol, which is not 0. A materialized
// cell starts with its stored symbol, or else its row's.
void Chase::countByRow(std::vector<std::size_t>& zeros, std::vector<std::uint32_t>* changed) {
  zeros.assign(rowCount_, 0);
  if (changed != nullptr) changed->assign(rowCount_, 0);
  for (std::size_t node = 0; node < classes_.count(); ++node) {
    const std::uint32_t row = classes_.rowOf(static_cast<Node>(node));
    const Symbol now = classes_.label(classes_.find(static_cast<Node>(node)));
    zeros[row] += now == 0;
    if (changed != nullptr) (*changed)[row] += now != Tableau::rowSymbol(row);
  }
  // A column that no group names keeps its stored cells; in the others, the
  // stored cells of the start were counted above against their row's symbol.
  for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
    if (!referenced_[c]) {
      for (const StoredCell& cell : start_.storedCells(c)) zeros[cell.row] += cell.symbol == 0;
      continue;
    }
    if (changed == nullptr) continue;
    for (const StoredCell& cell : start_.storedCells(c)) {
      const Symbol now = classes_.label(classes_.find(cells_.find(cell.row, c)));
      (*changed)[cell.row] -= now != Tableau::rowSymbol(cell.row);  // added for its node above
      (*changed)[cell.row] += now != cell.symbol;
    }
  }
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
  LinearTable<SymbolSlot>& firstWithSymbol = firstWithSymbol_;
  cells_.forEachCell(column, [&](std::uint32_t, Node node) {
    const Symbol symbol = classes_.label(node);
    const SymbolSlot* first = firstWithSymbol.findOrInsert(
        SymbolSlot::hashOf(symbol), [&](const SymbolSlot& s) { return s.symbol == symbol; },
        {symbol, node});
    if (first == nullptr) return;
    Node a = classes_.find(first->node);
    Node b = node;  // a root: a new cell joins nothing before this
    if (classes_.size(a) < classes_.size(b)) std::swap(a, b);
    classes_.join(a, b);
  });
  // Emptied again entry by entry, so that a column costs the table only its own cells.
  cells_.forEachCell(column, [&](std::uint32_t, Node node) {
    const Symbol symbol = classes_.label(node);
    SymbolSlot* slot = firstWithSymbol.find(
        SymbolSlot::hashOf(symbol), [&](const SymbolSlot& s) { return s.symbol == symbol; });
    if (slot != nullptr) firstWithSymbol.erase(slot);
  });
}

// In list order each group is walked once, and its walk is the last to read
// the order of its lhs columns' cells (the pairs of walk, or the rows it
// enters in the KeyTable); a cascade of merges through columns that no later
// walk reads then adds their cells by row, each one store.
void Chase::countOrderReaders() {
  orderReaders_.assign(referenced_.size(), 0);
  for (const DependencyGroup& group : groups_) {
    for (const std::uint32_t c : group.lhs) ++orderReaders_[c];
  }
  for (std::uint32_t c = 0; c < referenced_.size(); ++c) {
    if (referenced_[c] && orderReaders_[c] == 0) cells_.freeOrder(c);
  }
}

void Chase::walked(std::uint32_t group) {
  for (const std::uint32_t c : groups_[group].lhs) {
    if (--orderReaders_[c] == 0) cells_.freeOrder(c);
  }
}

// Whether the group's rows are in the KeyTable, from now on if not before:
// in list order always, in a stage that feeds itself once walks no longer do.
bool Chase::keysFollowMerges(std::uint32_t group) {
  if (plan_.inListOrder) return true;
  if (walks_.walks(group) < StageWalks::kWalksBeforeKeys) return false;
  walks_.keep(group);
  keys_.takeUp(group);
  return true;
}

// Pairs the rows that agree on the group's lhs now, merging as it goes so
// that the worklist stays short; the pairs that later merges of the stage
// make agree are queued by those merges, or the group is due again.
void Chase::walk(std::uint32_t group) {
  const std::span<const std::uint32_t> lhs = groups_[group].lhs;
  if (lhs.size() >= 2 && keysFollowMerges(group)) {
    // Only rows with a cell in every lhs column can agree; start from the sparsest.
    for (const auto& [row, node] : cells_.cellsOf(keys_.sparsestColumn(group))) {
      keys_.enter(row, group);
      mergeQueuedPairs();
    }
    return;
  }
  // Otherwise each row is paired with one row that agrees with it, and pairs
  // stay agreeing as classes grow: with an empty lhs every row with row 0;
  // with one column each cell with its class's root, as a join of two
  // classes queues its own pair; with more, each row with the first row of
  // its key, the walk due again if a merge changes the lhs columns. The pairs
  // are taken once and merged column by column, one column's cells after
  // another's as with separate dependencies.
  std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs = walkPairs_;
  pairs.clear();
  if (lhs.empty()) {
    for (std::uint32_t r = 1; r < rowCount_; ++r) pairs.emplace_back(r, 0);
  } else if (lhs.size() == 1) {
    cells_.forEachCell(lhs[0], [&](std::uint32_t row, Node node) {
      const std::uint32_t rootRow = classes_.rowOf(classes_.find(node));
      if (rootRow != row) pairs.emplace_back(row, rootRow);
    });
  } else {
    walks_.walking(group);
    pairRowsByKey(group, pairs);
  }
  for (const RhsColumn& rhs : groups_[group].rhs) {
    // Each pair's first row is another, and gets its cell here: a column that
    // will be dense is dense from the start. The observed chase keeps to the
    // plain rule, whose order of a column's cells is part of its order.
    if (!plan_.inListOrder) cells_.reserve(rhs.column, pairs.size());
    for (const auto& [row, other] : pairs) {
      merge(rhs.column, row, other, rhs.position);
      mergeQueuedPairs();
    }
  }
}

// Each row with a cell in every lhs column paired with the first row of the
// same key, as the classes are now, into `pairs`. The keys are kept beside
// the table, which is emptied again slot by slot, or dropped when it holds
// many, so that a walk costs only its own rows. The pairs keep agreeing, as
// classes only grow.
void Chase::pairRowsByKey(std::uint32_t group,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs) {
  const std::span<const std::uint32_t> lhs = groups_[group].lhs;
  const std::size_t width = lhs.size();
  std::vector<Node>& keys = walkKeys_;
  cells_.forEachCell(keys_.sparsestColumn(group), [&](std::uint32_t row, Node) {
    const std::size_t at = keys.size();
    std::uint64_t h = 0;
    for (const std::uint32_t c : lhs) {
      const Node cell = cells_.find(row, c);
      if (cell == kNoNode) break;
      keys.push_back(classes_.find(cell));
      h = mixBits(h ^ static_cast<std::uint32_t>(keys.back()));
    }
    if (keys.size() - at < width) {
      keys.resize(at);
      return;
    }
    const auto same = [&](const KeySlot& slot) {
      return std::equal(keys.begin() + static_cast<std::ptrdiff_t>(slot.keyAt),
                        keys.begin() + static_cast<std::ptrdiff_t>(slot.keyAt + width),
                        keys.begin() + static_cast<std::ptrdiff_t>(at));
    };
    const KeySlot* first = firstOfKey_.findOrInsert(h, same, {h, row, at});
    if (first == nullptr) return;
    pairs.emplace_back(row, first->row);
    keys.resize(at);
  });
  // Every key kept is in the table once. Many go at once with the table.
  if (keys.size() > kKeysErasedOneByOne * width) {
    firstOfKey_ = LinearTable<KeySlot>();
    keys.clear();
    return;
  }
  for (std::size_t at = 0; at < keys.size(); at += width) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < width; ++i)
      h = mixBits(h ^ static_cast<std::uint32_t>(keys[at + i]));
    firstOfKey_.erase(firstOfKey_.find(h, [at](const KeySlot& slot) { return slot.keyAt == at; }));
  }
  keys.clear();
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
  const Node cellA = findOrMaterialize(rowA, column);
  const Node cellB = findOrMaterialize(rowB, column);
  Node a = classes_.find(cellA);
  Node b = classes_.find(cellB);
  // The observed chase's cascades of merges through many columns come back
  // to the same cells in each column, far apart in the node arrays: a column
  // that no KeyTable group reads (keyOf is the only reader of a cell's own
  // node) keeps the root in the cell's place, so that the next find there is
  // one read. The KeyTable holds the same columns for the whole observed
  // chase (one stage, every group taken up at the start); the tool's own
  // chase takes up groups as it goes, and keeps every cell's node.
  if (plan_.inListOrder && (a != cellA || b != cellB) && !keys_.holds(column)) {
    if (a != cellA) cells_.shortcut(rowA, column, a);
    if (b != cellB) cells_.shortcut(rowB, column, b);
  }
  if (a == b) return;
  ++steps_;
  if (observer_ != nullptr) tell(a, b, position, rowA, rowB, column);
  if (walks_.watches(column)) walks_.changed(column);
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

// Tells the observer of the step that joins the roots `a` and `b`: whole, with the
// labels and the size read before the join, while it asks for whole steps; else by its
// place, with the places before it, in batches.
void Chase::tell(Node a, Node b, std::uint32_t position, std::uint32_t rowA, std::uint32_t rowB,
                 std::uint32_t column) {
  if (steps_ > wholeSteps_) {
    places_.push_back({position, rowA, rowB, column});
    if (places_.size() == kPlacesPerBatch) tellPlaces();
    return;
  }
  const Node larger = classes_.label(a) < classes_.label(b) ? b : a;
  observer_->step({position, rowA, rowB, column, classes_.label(larger),
                   classes_.label(larger == a ? b : a), classes_.size(larger)});
}

void Chase::tellPlaces() {
  observer_->places(places_);
  places_.clear();
}

// The columns of every dependency's two sides, looked up in one go; a name
// without a column ends the run.
DependencySides sidesByColumn(const DependencyList& dependencies, const AttributeList& attributes,
                              const NameIndex& index) {
  std::vector<std::string_view> names;
  std::vector<std::size_t> sizes;
  for (const FunctionalDependency& dependency : dependencies) {
    names.insert(names.end(), dependency.lhs.begin(), dependency.lhs.end());
    names.insert(names.end(), dependency.rhs.begin(), dependency.rhs.end());
    sizes.push_back(dependency.lhs.size());
    sizes.push_back(dependency.rhs.size());
  }
  const std::vector<std::size_t> found = index.firstOfEach(names);
  std::vector<std::uint32_t> columns(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (found[i] == attributes.size()) exitWithUnknownNameError();
    columns[i] = static_cast<std::uint32_t>(found[i]);
  }
  return sidesOf(std::move(columns), sizes);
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

std::size_t chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index,
                            ChaseObserver* observer) {
  FinishedChase chase(tableau, dependencies, attributes, index, observer);
  const std::size_t steps = chase.steps();
  Tableau chased = chase.tableau();  // before `tableau`, the start, is replaced
  tableau = std::move(chased);
  return steps;
}

struct FinishedChase::Fixpoint {
  Fixpoint(const Tableau& start, DependencyGroups groups, ChaseObserver* observer)
      : chase(start, std::move(groups), observer) {}
  Chase chase;
  // The counts by row, once taken: the first distinguished row is read off them, and the
  // explanation's final view asks for them again (one pass over the nodes for both).
  bool counted = false;
  std::vector<std::uint32_t> changed;
  std::vector<std::size_t> zeros;

  void count() {
    if (counted) return;
    chase.countByRow(zeros, &changed);
    counted = true;
  }
};

FinishedChase::FinishedChase(const Tableau& start, const DependencyList& dependencies,
                             const AttributeList& attributes, const NameIndex& index,
                             ChaseObserver* observer)
    : start_(start) {
  // With fewer than two rows no pair of rows exists, and without dependencies
  // no name is looked up: nothing changes.
  if (start.rowCount() < 2 || dependencies.empty()) return;
  DependencyGroups groups =
      groupsOf(sidesByColumn(dependencies, attributes, index), attributes.size());
  if (groups.groups.empty()) return;
  fixpoint_ = std::make_unique<Fixpoint>(start, std::move(groups), observer);
  fixpoint_->chase.run();
}

FinishedChase::FinishedChase(const Tableau& start, const DependencySides& sides,
                             ChaseObserver* observer)
    : start_(start) {
  if (start.rowCount() < 2 || sides.lhs.empty()) return;
  DependencyGroups groups = groupsOf(sides, start.columnCount());
  if (groups.groups.empty()) return;
  fixpoint_ = std::make_unique<Fixpoint>(start, std::move(groups), observer);
  fixpoint_->chase.run();
}

FinishedChase::~FinishedChase() = default;

std::size_t FinishedChase::steps() const { return fixpoint_ ? fixpoint_->chase.steps() : 0; }

std::size_t FinishedChase::firstDistinguishedRow() {
  if (!fixpoint_) return ::firstDistinguishedRow(start_);
  fixpoint_->count();
  return firstAllZeroRow(fixpoint_->zeros, start_.columnCount());
}

Tableau FinishedChase::tableau() { return fixpoint_ ? fixpoint_->chase.result() : start_; }

void FinishedChase::forEachStoredCell(
    const std::function<void(std::uint32_t, std::uint32_t, Symbol)>& visit) {
  if (fixpoint_) {
    fixpoint_->chase.forEachResultCell(visit);
    return;
  }
  for (std::uint32_t c = 0; c < start_.columnCount(); ++c) {
    for (const StoredCell& cell : start_.storedCells(c)) visit(cell.row, c, cell.symbol);
  }
}

void FinishedChase::storedCellsOf(std::uint32_t column, std::vector<StoredCell>& cells) {
  if (fixpoint_) {
    fixpoint_->chase.resultColumn(column, cells);
    return;
  }
  const std::span<const StoredCell> stored = start_.storedCells(column);
  cells.assign(stored.begin(), stored.end());
}

std::size_t FinishedChase::storedCellCount(std::uint32_t column) const {
  return fixpoint_ ? fixpoint_->chase.resultCellCount(column) : start_.storedCells(column).size();
}

bool FinishedChase::storedCell(std::uint32_t row, std::uint32_t column, Symbol& symbol) {
  return fixpoint_ ? fixpoint_->chase.resultCell(row, column, symbol)
                   : storedCellOf(start_, row, column, symbol);
}

void FinishedChase::countByRow(std::vector<std::uint32_t>& changed,
                               std::vector<std::size_t>* zeros) {
  if (fixpoint_) {
    fixpoint_->count();
    changed = fixpoint_->changed;
    if (zeros != nullptr) *zeros = fixpoint_->zeros;
    return;
  }
  changed.assign(start_.rowCount(), 0);
  if (zeros == nullptr) return;
  zeros->assign(start_.rowCount(), 0);
  for (std::size_t i = 0; i < start_.rowCount(); ++i) (*zeros)[i] = start_.zeroCount(i);
}

struct ChaseRemains::Kept {
  Kept(const Tableau& start, DependencyGroups groups) : chase(start, std::move(groups), nullptr) {}
  Chase chase;
};

ChaseRemains::ChaseRemains() = default;

ChaseRemains::~ChaseRemains() = default;

std::size_t firstDistinguishedRowAfterChase(const Tableau& start, const DependencySides& sides,
                                            ChaseRemains* remains) {
  if (start.rowCount() >= 2 && !sides.lhs.empty()) {
    DependencyGroups groups = groupsOf(sides, start.columnCount());
    if (!groups.groups.empty()) {
      auto kept = std::make_unique<ChaseRemains::Kept>(start, std::move(groups));
      kept->chase.run();
      const std::size_t row = kept->chase.firstDistinguishedRow();
      if (remains != nullptr) remains->kept = std::move(kept);
      return row;
    }
  }
  return firstDistinguishedRow(start);
}

std::size_t firstDistinguishedRowAfterChase(const Tableau& start,
                                            const DependencyList& dependencies,
                                            const AttributeList& attributes,
                                            const NameIndex& index) {
  if (start.rowCount() < 2 || dependencies.empty()) return firstDistinguishedRow(start);
  return firstDistinguishedRowAfterChase(start, sidesByColumn(dependencies, attributes, index));
}
