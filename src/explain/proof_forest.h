// The record of a chase and the proof of a lossless verdict, by
// proof-producing congruence closure. Cells of one column that start with
// one symbol are equal from the start: each such starting class is a node.
// Every chase step joins two classes of one column; beside the union-find
// of the chase, a proof forest gets an edge between the two rows' starting
// classes, labelled with the step. The forest's trees are the chase's
// classes, and the path between two nodes of a tree is the chain of steps
// that made them equal. A step on such a path needed its two rows to agree
// on every lhs column at that moment, which is again a path in that
// column's forest: the explanation follows those paths, each edge once, so
// that its cost is the size of the proof, not of the run. Every step of a
// path was taken before the steps that rely on it, so the proof's steps in
// their order replay on their own.

#ifndef LOSSLESS_JOIN_EXPLAIN_PROOF_FOREST_H_
#define LOSSLESS_JOIN_EXPLAIN_PROOF_FOREST_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "core/chase.h"
#include "core/hashing.h"
#include "core/large_array.h"
#include "core/linear_table.h"
#include "core/name_index.h"
#include "core/schema_types.h"
#include "core/tableau.h"

/// One chase step as recorded; rows, column and dependency are 0-based positions.
struct RecordedStep {
  std::uint32_t dependency;
  std::uint32_t row;  // the two rows that agree on the dependency's lhs
  std::uint32_t otherRow;
  std::uint32_t column;
  Symbol replaced;  // the larger of the two rows' symbols in `column`, now `by` everywhere
  Symbol by;
  std::uint32_t cellsChanged;

  bool operator==(const RecordedStep&) const = default;
};

/// What a proof reads of each step, by its position: the dependency, the place of the
/// step's column among the dependency's rhs columns, and the two rows, each packed in as
/// few bits as its range needs (a chain of 2,000 rows takes 33 bits a step), so that a run
/// of millions of steps is recorded in a few bytes each.
class StepLog {
 public:
  struct Entry {
    std::uint32_t dependency;
    std::uint32_t place;
    std::uint32_t row;
    std::uint32_t otherRow;
  };
  /// For steps whose fields are below these counts.
  StepLog(std::size_t dependencies, std::size_t places, std::size_t rows);

  /// Appends a step; each field must be below its count.
  void push_back(const Entry& entry) {
    appendEach(1, [&entry](std::size_t) { return entry; });
  }
  /// Appends `count` steps, entryAt(i) the i-th; each field must be below its count.
  template <typename EntryAt>
  void appendEach(std::size_t count, const EntryAt& entryAt);
  Entry operator[](std::size_t position) const;
  /// The dependency and the place alone; the rows are left 0.
  Entry withoutRows(std::size_t position) const;
  /// The rows alone; the dependency and the place are left 0.
  Entry rowsOnly(std::size_t position) const;
  /// Asks for a step's record to be fetched into the cache, where the compiler can.
  void prefetch(std::size_t position) const;
  std::size_t size() const { return size_; }

 private:
  void makeRoom(std::size_t count);
  std::uint64_t get(std::size_t bit, int width) const;

  int dependencyBits_;
  int placeBits_;
  int rowBits_;
  std::size_t stride_;  // the bits of a record
  std::size_t size_ = 0;
  LargeArray<std::uint64_t> words_;
};

// The two words past the last record's end are present and the first of them is kept 0, so
// that a record may end in the word after its first, and each read of a field (even an empty
// one at the record's end) read the word after its own, without a test. The words past those
// are left unwritten until a record reaches them: the log's pages are first touched where
// it is filled, not ahead of it.
inline void StepLog::makeRoom(std::size_t count) {
  const std::size_t words = ((size_ + count) * stride_ + 128 + 63) / 64;
  if (words_.size() < words) words_.extendUnwritten(words);
}

// Inline, as each step of a chase is logged. The records are packed into a word held
// aside, written once full: a step costs a few shifts, with no read of the log. The held
// word starts as the log's last, whose bits past the last record are 0, or as 0 where the
// last record ends a word (the next word may be unwritten). A record of at most 64 bits is
// put at once. Where entryAt throws, the steps before are kept.
template <typename EntryAt>
void StepLog::appendEach(std::size_t count, const EntryAt& entryAt) {
  makeRoom(count);
  const std::size_t bit = size_ * stride_;
  std::uint64_t* word = &words_[bit / 64];
  int used = static_cast<int>(bit % 64);
  std::uint64_t held = used == 0 ? 0 : *word;
  const auto put = [&](std::uint64_t value, int width) {
    held |= value << used;
    used += width;
    if (used < 64) return;
    *word++ = held;
    used -= 64;
    held = used == 0 ? 0 : value >> (width - used);
  };
  const int dependencyBits = dependencyBits_;
  const int rowBits = rowBits_;
  const int first = dependencyBits + placeBits_;
  const int stride = static_cast<int>(stride_);
  std::size_t i = 0;
  try {
    for (; i < count; ++i) {
      const Entry entry = entryAt(i);
      const std::uint64_t sides = entry.dependency | std::uint64_t{entry.place} << dependencyBits;
      const std::uint64_t rows = entry.row | std::uint64_t{entry.otherRow} << rowBits;
      if (stride <= 64) {
        put(first == 64 ? sides : sides | rows << first, stride);
      } else {
        put(sides, first);
        put(rows, 2 * rowBits);
      }
    }
  } catch (...) {
    word[0] = held;
    word[1] = 0;
    size_ += i;
    throw;
  }
  word[0] = held;
  word[1] = 0;
  size_ += count;
}

/// For the forest's arrays, whose elements are each written before they are read: a new
/// element of plain type is left as it comes, so that making room writes nothing and the
/// pages are first touched where the build fills them (on its threads, if it has them).
template <typename T>
struct UnfilledAllocator : LargeBlockAllocator<T> {
  UnfilledAllocator() = default;
  template <typename U>
  UnfilledAllocator(const UnfilledAllocator<U>&) {}  // NOLINT: rebinding, as std::allocator
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

/// The steps of a chase of `start` and the proof forest over them. `start`, the lists and
/// the index must outlive the forest. The steps are logged as they come; the forest is built
/// from the log when a proof is first asked for, column by column, so that each column's
/// nodes are near one another while their edges are added.
class ProofForest {
 public:
  /// Of the steps, the first `keepSteps` are kept whole; of the others only what a proof
  /// needs, so that a long chase listed in part takes less than half the room.
  ProofForest(const Tableau& start, const DependencyList& dependencies,
              const AttributeList& attributes, const NameIndex& index,
              std::size_t keepSteps = SIZE_MAX);
  /// The same, with the dependencies' sides given by columns of `start`; `sides` need not
  /// outlive the constructor.
  ProofForest(const Tableau& start, const DependencySides& sides, std::size_t keepSteps = SIZE_MAX);

  /// Records the next step; returns its position. Its rows and column must be the tableau's.
  std::size_t add(const RecordedStep& step);
  /// Whether the next step recorded is kept whole.
  bool keepsNext() const { return steps_.size() < keep_; }
  /// The first keepSteps steps recorded, in order.
  const std::vector<RecordedStep>& steps() const { return steps_; }
  /// The steps recorded.
  std::size_t stepCount() const { return log_.size(); }

  /// The positions, ascending, of steps that alone make every cell of `row` 0. The row
  /// must be all 0 after the steps recorded. It ends the recording: add throws afterwards,
  /// and a step that joined two cells of one class throws here.
  std::vector<std::size_t> explainRow(std::size_t row);
  /// Builds the forest from the steps recorded, as the first explainRow does, on at most
  /// `threads` threads (0: as many as the machine has, up to 8, where the steps are worth
  /// them); the forest is the same whatever the number. It ends the recording as explainRow.
  /// Where a step's rows fit beside its position, the build sorts them with it, unless
  /// `rows` keeps them in the log, as where they do not fit (millions of rows and steps);
  /// the forest is the same either way.
  enum class SortedRows : std::uint8_t { kBesideWhereTheyFit, kInTheLog };
  void build(std::size_t threads, SortedRows rows = SortedRows::kBesideWhereTheyFit);
  /// Whether two built forests have the same nodes and links.
  bool sameForestAs(const ProofForest& other) const;

 private:
  friend class ChaseRecorder;  // logs each step of a chase by its fields, as add does
  using Node = std::uint32_t;
  using NodePair = std::pair<Node, Node>;
  static constexpr Node kNoNode = UINT32_MAX;
  template <typename T>
  using NodeArray = std::vector<T, UnfilledAllocator<T>>;

  std::size_t logStep(std::size_t dependency, std::size_t row, std::size_t otherRow,
                      std::size_t column);
  void logPlaces(std::span<const StepPlace> places);
  std::uint32_t placeOf(std::uint32_t dependency, std::uint32_t row, std::uint32_t otherRow,
                        std::uint32_t column) const;
  std::size_t placeInRhs(std::size_t dependency, std::size_t column) const;
  struct ColumnScratch;  // the build's, by thread (proof_forest.cpp)
  struct ColumnNodes;
  std::size_t threadsFor(std::size_t asked) const;
  void buildAlone(SortedRows rows);
  void buildInParallel(std::size_t threads, SortedRows rows);
  struct SortedSteps;  // the log sorted by column (proof_forest_build.cpp)
  std::size_t sortPartsFor(std::size_t threads) const;
  void roomToSort(SortedSteps& sorted, std::size_t parts, SortedRows rows) const;
  void sortPart(std::size_t part, SortedSteps& sorted) const;
  std::pair<Symbol, Symbol> readColumn(std::uint32_t column, const SortedSteps& sorted,
                                       ColumnScratch& scratch) const;
  void buildColumn(std::uint32_t column, const SortedSteps& sorted, ColumnScratch& scratch);
  static void classify(ColumnNodes& nodes, Symbol lowest, Symbol highest, std::size_t steps);
  std::size_t numberNodes(std::uint32_t column, Symbol lowest, Symbol highest, std::size_t steps,
                          ColumnScratch& scratch);
  static std::size_t sortSymbols(ColumnScratch& scratch);
  void sizeForCounting(ColumnScratch& scratch, std::size_t from, std::size_t to) const;
  void sizeForPlacing(ColumnScratch& scratch, const std::vector<std::size_t>& nodes,
                      std::size_t from, std::size_t to) const;
  void placeNodes(const std::vector<std::size_t>& nodes);
  std::size_t countNodes(std::uint32_t column, const SortedSteps& sorted, ColumnScratch& scratch);
  void placeColumn(std::uint32_t column, const SortedSteps& sorted, ColumnScratch& scratch);
  Node numberClose(const ColumnNodes& nodes, ColumnScratch& scratch);
  Node rankOf(const ColumnNodes& nodes, std::uint64_t offset) const;
  void addEdges(std::uint32_t column, const SortedSteps& sorted, Node base, Node nodes,
                ColumnScratch& scratch);
  void addEdge(ColumnScratch& scratch, Node base, Node a, Node b, std::uint32_t position);
  Node existingNode(std::uint32_t column, Symbol symbol) const;
  Node setOf(Node node);
  Node top(Node node) { return setOf(node); }
  void forgetWalk();
  void makeRoot(Node node);
  void explainPair(Node a, Node b, std::vector<NodePair>& pending, std::vector<std::size_t>& proof);
  Node meetingTop(Node a, Node b);
  void explainUpTo(Node node, Node meeting, std::vector<NodePair>& pending,
                   std::vector<std::size_t>& proof);
  void addAgreements(const StepLog::Entry& step, std::vector<NodePair>& pending);

  const Tableau& start_;
  // By dependency, sorted without repeats, the columns of each side's names: side.columns
  // [side.starts[d] .. side.starts[d + 1]).
  struct ColumnLists {
    std::vector<std::uint32_t> columns;
    std::vector<std::size_t> starts;
  };
  static ColumnLists columnListsOf(const DependencyList& dependencies,
                                   const AttributeList& attributes, const NameIndex& index,
                                   bool rhs);
  static ColumnLists columnListsOf(const std::vector<std::span<const std::uint32_t>>& sides);
  static constexpr std::uint32_t kNoColumn = UINT32_MAX;
  static std::vector<std::uint32_t> soleColumnsOf(const ColumnLists& rhs);
  std::uint32_t columnOf(const StepLog::Entry& step) const {
    const std::uint32_t sole = soleRhs_[step.dependency];
    return sole != kNoColumn ? sole : rhs_.columns[rhs_.starts[step.dependency] + step.place];
  }
  ColumnLists lhs_;
  ColumnLists rhs_;
  std::vector<std::uint32_t> soleRhs_;  // by dependency: its rhs column if it has one alone
  std::size_t rows_;                    // of the tableau
  std::vector<RecordedStep> steps_;     // the first keep_ steps
  std::size_t keep_;
  StepLog log_;
  std::vector<std::uint32_t> columnSteps_;  // by column: the steps logged in it
  bool built_ = false;
  bool explained_ = false;  // a proof was asked for: no more steps
  // The nodes: one per starting class that a step touched, that is, per column and
  // starting symbol (0, or a row's own symbol where cells hold no other); a column's are
  // nodeStarts_[k] .. nodeStarts_[k + 1], ascending by their symbols. A column whose
  // steps touch nearly every symbol of their range has a node for each symbol of it, the
  // ones that no step touched marked untouched (a quarter more nodes at most, and two), so
  // that a symbol's node is its offset. Another whose symbols lie close keeps them as bits
  // over their range, from its least symbol on, with the nodes before each word: its words
  // are presence_ and ranks_ from `first`. Another keeps them listed, in symbols_ from
  // `first`.
  std::vector<std::size_t> nodeStarts_;
  enum class Numbering : std::uint8_t { kListed, kClose, kEverySymbol };
  struct ColumnNodes {
    Symbol lowest = 0;
    std::uint64_t span = 0;  // the symbols lowest .. lowest + span - 1
    std::size_t first = 0;
    Numbering numbering = Numbering::kListed;
    bool operator==(const ColumnNodes&) const = default;
  };
  std::vector<ColumnNodes> columnNodes_;
  static constexpr std::uint32_t kUntouched = UINT32_MAX;  // the edge of a node no step touched
  NodeArray<std::uint64_t> presence_;
  NodeArray<Node> ranks_;
  NodeArray<Symbol> symbols_;
  // By node: its parent in the proof forest and the step on the edge to it.
  struct Link {
    Node parent;
    std::uint32_t edge;
    bool operator==(const Link&) const = default;
  };
  NodeArray<Link> links_;
  // While a proof is found: the edges already in it, as a union-find by node whose sets
  // are subtrees, each rooted at its node nearest the root of the tree (a set joins the one
  // above it), kept for the nodes below a proof edge alone, so that a small proof of a
  // large forest touches little; and the nodes that the walk towards a meeting point
  // passed, as few as the walk is long.
  struct SetLink {
    Node node = kNoNode;
    Node above = kNoNode;
    std::uint64_t hash() const { return mixBits(node); }
    bool isEmpty() const { return node == kNoNode; }
  };
  struct Walked {
    Node node = kNoNode;
    std::uint64_t hash() const { return mixBits(node); }
    bool isEmpty() const { return node == kNoNode; }
  };
  static constexpr std::size_t kMarksErasedOneByOne = 64;  // more go with the table
  LinearTable<SetLink> sets_;
  LinearTable<Walked> walked_;
  std::vector<Node> walkedNodes_;
};

/// Tells a forest of every step of a chase, and then `then`, when given, with the step's
/// position.
class ChaseRecorder : public ChaseObserver {
 public:
  using StepHandler = std::function<void(std::size_t position, const RecordedStep& step)>;
  explicit ChaseRecorder(ProofForest& forest, StepHandler then = {})
      : forest_(forest), then_(std::move(then)) {}
  void step(const ChaseStep& step) override;
  /// The steps that the forest keeps whole and that come before any other, or all of them
  /// where each is passed on.
  std::size_t wholeSteps() const override;
  void places(std::span<const StepPlace> places) override;

 private:
  ProofForest& forest_;
  StepHandler then_;
};

/// A chase with its steps and, for a lossless verdict, the proof.
struct ChaseRecord {
  Tableau chased = Tableau::withRowSymbols(0, 0);
  std::vector<RecordedStep> steps;
  bool lossless = false;
  std::size_t proofRow = 0;             // the first all-0 row, when lossless
  std::vector<std::size_t> proofSteps;  // positions in `steps`, ascending
};

/// Chases a copy of `start` with the tool's chase and records it.
ChaseRecord recordChase(const Tableau& start, const DependencyList& dependencies,
                        const AttributeList& attributes);

#endif  // LOSSLESS_JOIN_EXPLAIN_PROOF_FOREST_H_
