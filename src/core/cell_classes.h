// The chase's cells and their classes, two of the chase's four parts (see
// chase.cpp): CellStore says where each materialized cell's node is, and
// CellClasses keeps the classes of cells of each column as a union-find
// forest over the nodes. Internal to the chase: only chase.cpp and
// key_table.cpp use them.

#ifndef LOSSLESS_JOIN_CORE_CELL_CLASSES_H_
#define LOSSLESS_JOIN_CORE_CELL_CLASSES_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "core/hashing.h"
#include "core/large_array.h"
#include "core/linear_table.h"
#include "core/tableau.h"

using Node = std::int32_t;
constexpr Node kNoNode = -1;

// ---------------------------------------------------------------------------
// CellStore: the node of each materialized cell, by row and column.
//
// Invariants:
//  1. A cell has at most one node and keeps it for the whole chase. What
//     find and forEachCell give for it is that node, or after a shortcut a
//     node of its class nearer the root, which finds the same root: only a
//     caller that wants the root, never the cell's own node, shortcuts a
//     column.
//  2. A column that has no `lookup` array has each cell in the shared table
//     once it holds more than kScannedCells; a column with one has its cells
//     there, by row, and none in the table.
//  3. While a column is sparse it lists its cells in `sparse`, in the order
//     they were added. It turns dense once it holds more than kDenseMinCells
//     cells and more than one cell per kDenseRowShare rows, and then stays
//     dense: the list goes, and its cells come by ascending row. That order
//     (cellsOf, forEachCell) is part of the order of the chase's steps, so
//     the rule never changes with the storage. A column whose order no one
//     reads any more (freeOrder) turns dense as soon as it has its lookup
//     array.
//  4. A column gets its `lookup` array before it turns dense, once it holds
//     more than kDenseMinCells cells and more than one cell per kLookupRowShare
//     rows, or when reserve says it will. A store that gives them ahead gives
//     one from more than kScannedCells cells and one cell per kAheadRowShare
//     rows on, while all the arrays with it hold at most kAheadNodesPerCell
//     nodes per cell of the store: its nodes are numbered 0, 1, ... as their
//     cells come (as CellClasses numbers them), and a new cell's node + 1
//     is the number of cells.
class CellStore {
 public:
  /// `lookupsAhead` for a chase whose columns grow a cell at a time, and whose nodes are
  /// numbered in the order their cells come (invariant 4).
  CellStore(std::size_t rows, std::size_t columns, bool lookupsAhead = false)
      : rowCount_(rows), lookupsAhead_(lookupsAhead), columns_(columns) {}

  /// The node of the cell, or kNoNode when it is not materialized.
  Node find(std::uint32_t row, std::uint32_t column) const {
    const Column& cells = columns_[column];
    return cells.lookup == nullptr ? findSparse(row, column) : cells.lookup[row];
  }
  /// Where the column has a lookup array, keeps `ancestor`, a node of the cell's class
  /// nearer its root, in place of the node found there: later finds of the cell start
  /// nearer the root (invariant 1).
  void shortcut(std::uint32_t row, std::uint32_t column, Node ancestor) {
    Node* lookup = columns_[column].lookup;
    if (lookup != nullptr) lookup[row] = ancestor;
  }
  /// Records `node` as the node of a cell that had none.
  void add(std::uint32_t row, std::uint32_t column, Node node) {
    // Most cells of a long chase come to dense columns: there, one store.
    Column& cells = columns_[column];
    if (!cells.dense) {
      addToSparse(row, column, node);
      return;
    }
    ++cells.size;
    cells.lookup[row] = node;  // a dense column has its lookup array (invariant 4)
  }
  /// Readies a column for at least `cells` cells in all: dense at once when that many would
  /// make it so.
  void reserve(std::uint32_t column, std::size_t cells);
  /// Says that the order of the column's cells is read no more: it comes by row from the
  /// column's lookup array on, now or once it has one (invariant 3).
  void freeOrder(std::uint32_t column);
  /// The column's cells as (row, node), in the order of forEachCell.
  std::vector<std::pair<std::uint32_t, Node>> cellsOf(std::uint32_t column) const;
  /// Calls `visit(row, node)` for each cell of the column: in the order they were added while
  /// the column is sparse, by ascending row once it is dense. `visit` must not add cells to
  /// the column.
  template <typename Visit>
  void forEachCell(std::uint32_t column, Visit visit) const {
    const Column& cells = columns_[column];
    if (!cells.dense) {
      for (const auto& [row, node] : cells.sparse) visit(row, node);
      return;
    }
    for (std::uint32_t r = 0; r < rowCount_; ++r) {
      if (cells.lookup[r] != kNoNode) visit(r, cells.lookup[r]);
    }
  }
  /// How many cells of the column are materialized.
  std::size_t count(std::uint32_t column) const { return columns_[column].size; }
  /// True while the column keeps its cells in the order they came, not by row.
  bool isSparse(std::uint32_t column) const { return !columns_[column].dense; }

 private:
  // A sparse cell costs 40 to 80 bytes: a 16-byte slot of the shared table at
  // a load between 1/4 and 1/2, and 8 to 16 bytes in the column's list. A
  // lookup array costs 4 bytes per row, whatever the column holds. At one
  // cell per 32 rows the table takes 1.25 to 2.5 bytes per row: the array
  // costs that column at most about three times as much, for a while (at one
  // cell per 8 rows it costs less), and every later lookup is one array
  // access instead of a probe into a table that all sparse columns share,
  // where the chase's hot cells would miss the cache. A column of at most 64
  // cells does without however few rows there are: it is a few cache lines
  // either way, and tableaux of few rows do not each get an array per
  // column. The order of a column's cells turns at one cell per 8 rows
  // (invariant 3), as it always has.
  static constexpr std::size_t kDenseMinCells = 64;
  static constexpr std::size_t kDenseRowShare = 8;
  static constexpr std::size_t kLookupRowShare = 32;
  // A column of this many cells or fewer is searched in its list: a few
  // entries in one cache line, where a probe of the shared table, large when
  // there are many such columns, would miss the cache.
  static constexpr std::size_t kScannedCells = 8;
  // Ahead, for a chase whose cascades add a cell to each of thousands of
  // columns in turn (the observed chase, which cannot reserve: see
  // invariant 3): a column leaves the shared table, whose probes miss the
  // cache between one cascade and the next, after its first few cells. An
  // array of up to 256 nodes per cell is filled at once; in all the arrays
  // cost at most 128 bytes per cell, as one column's does under the plain
  // rule.
  static constexpr std::size_t kAheadRowShare = 256;
  static constexpr std::size_t kAheadNodesPerCell = 32;

  struct Entry {
    std::uint64_t key = UINT64_MAX;  // column << 32 | row
    Node node = kNoNode;

    std::uint64_t hash() const { return mixBits(key); }
    bool isEmpty() const { return key == UINT64_MAX; }
  };
  // What every look-up and addition reads of a column first, then its list:
  // a cascade of merges through many columns reads the first 16 bytes of
  // each, and a sparse column's look-up its list too.
  struct Column {
    Node* lookup = nullptr;  // by row, in lookupBlocks_; none until needed
    std::uint32_t size = 0;
    bool dense = false;
    bool orderFree = false;                              // see freeOrder
    std::vector<std::pair<std::uint32_t, Node>> sparse;  // (row, node), while sparse
  };

  static std::uint64_t keyOf(std::uint32_t row, std::uint32_t column) {
    return std::uint64_t{column} << 32 | row;
  }
  bool isDenseSize(std::size_t cells) const {
    return cells > kDenseMinCells && cells > rowCount_ / kDenseRowShare;
  }
  // Whether a column of `cells` cells, the last with `node`, gets its lookup array now.
  bool needsLookup(std::size_t cells, Node node) const {
    if (cells > kDenseMinCells && cells > rowCount_ / kLookupRowShare) return true;
    return lookupsAhead_ && cells > kScannedCells && cells > rowCount_ / kAheadRowShare &&
           lookupNodes_ + rowCount_ <= kAheadNodesPerCell * (static_cast<std::size_t>(node) + 1);
  }
  Node findSparse(std::uint32_t row, std::uint32_t column) const;
  void addToSparse(std::uint32_t row, std::uint32_t column, Node node);
  void addLookup(std::uint32_t column, std::size_t inTable);
  void turnDense(std::uint32_t column);
  void eraseFromTable(std::uint32_t row, std::uint32_t column);

  // The lookup arrays lie side by side in a few blocks, each about as large as
  // all before it together (up to kLookupBlockMost bytes; whole arrays, at
  // least one): a cascade of merges through thousands of columns reads each
  // column's array at the same few rows, which in blocks of their own would be
  // thousands of small pages (a TLB miss each) where now they are a few huge
  // pages, a large block starting at a huge page's boundary. A block is only
  // reserved: what no array uses is never touched.
  static constexpr std::size_t kLookupBlockLeast = std::size_t{64} << 10;
  static constexpr std::size_t kLookupBlockMost = std::size_t{16} << 20;
  struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
  };
  struct LookupBlock {
    std::unique_ptr<void, FreeMemory> memory;
    Node* nodes = nullptr;  // in `memory`
    std::size_t capacity = 0;
    std::size_t used = 0;
  };
  Node* newLookupArray();
  void addLookupBlock(std::size_t nodes);

  const std::size_t rowCount_;
  const bool lookupsAhead_;
  std::vector<Column, LargeBlockAllocator<Column>> columns_;  // many columns: huge pages
  std::vector<LookupBlock> lookupBlocks_;  // arrays carved in the order made; they never move
  std::size_t lookupNodes_ = 0;            // in all the blocks' arrays
  LinearTable<Entry> table_;               // the cells of columns without a lookup array
};

// ---------------------------------------------------------------------------
// CellClasses: the classes of materialized cells, a union-find forest over
// their nodes (union by size, path halving). Three 4-byte words per node, a
// fourth when member cycles are kept: on the bench's `spine` family, 30
// million cells, that is the bulk of the run's memory.
//
// Invariants:
//  1. Nodes are numbered 0, 1, ... in the order their cells are
//     materialized: a node at or above a count taken earlier is newer.
//  2. A class lies within one column: only cells of one column are joined.
//  3. A root's parent word holds minus the number of its members (every
//     other node's holds its parent); its label is the least starting symbol
//     among them, which is the symbol every member holds now.
//  4. When members are kept, `next` links the members of each class in one
//     cycle. Only the KeyTable walks them; without one it is not kept.
class CellClasses {
 public:
  explicit CellClasses(bool keepMembers) : keepMembers_(keepMembers) {}

  /// A new class of one cell of `row` holding `symbol`; returns its node.
  Node add(std::uint32_t row, Symbol symbol) {
    // Nodes are numbered by 32-bit integers; more cells than that are more
    // memory than a run can have.
    if (label_.size() >= static_cast<std::size_t>(INT32_MAX)) tooManyNodes();
    const Node node = static_cast<Node>(label_.size());
    parent_.push_back(-1);
    label_.push_back(symbol);
    row_.push_back(row);
    if (keepMembers_) next_.push_back(node);
    return node;
  }
  /// The root of the node's class.
  Node find(Node node) {
    while (parent_[node] >= 0) {
      const Node up = parent_[node];
      if (parent_[up] < 0) return up;
      parent_[node] = parent_[up];  // halves the path
      node = parent_[up];
    }
    return node;
  }
  /// Joins the class of root `absorbed` into that of root `survivor`, which stays the root.
  void join(Node survivor, Node absorbed) {
    parent_[survivor] += parent_[absorbed];  // both minus their sizes
    parent_[absorbed] = survivor;
    if (label_[absorbed] < label_[survivor]) label_[survivor] = label_[absorbed];
    if (keepMembers_) std::swap(next_[survivor], next_[absorbed]);  // splices the two cycles
  }

  /// How many nodes there are: the number the next node gets.
  std::size_t count() const { return label_.size(); }
  std::uint32_t size(Node root) const { return static_cast<std::uint32_t>(-parent_[root]); }
  Symbol label(Node root) const { return label_[root]; }
  std::uint32_t rowOf(Node node) const { return row_[node]; }
  /// The next member of the node's class; walking on leads back to the node. Members kept only.
  Node nextMember(Node node) const { return next_[node]; }

 private:
  [[noreturn]] static void tooManyNodes();

  LargeArray<Node> parent_;  // the parent, or at a root minus the class's size
  LargeArray<Symbol> label_;
  LargeArray<std::uint32_t> row_;
  LargeArray<Node> next_;  // empty unless members are kept
  const bool keepMembers_;
};

#endif  // LOSSLESS_JOIN_CORE_CELL_CLASSES_H_
