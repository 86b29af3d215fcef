// The proof forest's build: the log sorted by column, then each column's nodes
// numbered and its edges added, turning the smaller tree around on each edge. A
// large log is built on threads, columns of their own each, into the same
// arrays as on one thread (proof_forest.h).

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "explain/proof_forest.h"

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define LJ_FOREST_THREADS 1
#include <thread>
#endif

namespace {

// How far ahead of the step at hand the build asks for a step's record.
constexpr std::size_t kLookAhead = 8;

// The bits set in `bits`, counted in place: std::popcount becomes a library call where the
// compiler may not assume the processor's instruction, as the portable build does.
int bitsSet(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555U;
  bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<int>((bits * 0x0101010101010101U) >> 56);
}

// An array that the threads fill at once, each its own stretch, and whose pages none has
// touched yet, is kept off huge pages: a huge page that two stretches share is zeroed
// whole by the first thread to touch it while the other waits. (The build on one thread
// keeps the huge pages of LargeBlockAllocator: there they make it faster.)
template <typename T>
void keepOffHugePages(std::vector<T, UnfilledAllocator<T>>& array) {
  const std::size_t bytes = array.capacity() * sizeof(T);
  if (kHugePageBytes > 0 && bytes >= kHugePageBytes) adviseSmallPages(array.data(), bytes);
}

// The parts of the log that each thread of the build sorts, as it is free (sortPartsFor).
constexpr std::size_t kSortPartsPerThread = 4;

#ifdef LJ_FOREST_THREADS
// Below this many steps the build runs on one thread: starting threads and sizing their
// scratch would cost about what they save.
constexpr std::size_t kThreadedSteps = std::size_t{1} << 20;
constexpr std::size_t kMostThreads = 8;

// A barrier at which a thread waits by looking again and again, yielding in between, rather
// than by sleeping. A phase of the build takes a few milliseconds, and a thread put to sleep
// may be woken a millisecond or more late where its processor went idle meanwhile (on a
// virtual machine above all), which each thread of the next phase would then wait for.
class SpinningBarrier {
 public:
  explicit SpinningBarrier(std::ptrdiff_t parties) : parties_(parties), left_(parties) {}

  void arrive_and_wait() { arrive(true); }
  /// Arrives, and leaves the barrier: the next phases wait for one thread less.
  void arrive_and_drop() {
    parties_.fetch_sub(1, std::memory_order_relaxed);
    arrive(false);
  }

 private:
  void arrive(bool wait) {
    const unsigned phase = phase_.load(std::memory_order_acquire);
    // The last to arrive sets the count for the next phase, then lets the others go on.
    if (left_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      left_.store(parties_.load(std::memory_order_relaxed), std::memory_order_relaxed);
      phase_.fetch_add(1, std::memory_order_release);
      return;
    }
    while (wait && phase_.load(std::memory_order_acquire) == phase) std::this_thread::yield();
  }

  std::atomic<std::ptrdiff_t> parties_;
  std::atomic<std::ptrdiff_t> left_;  // to arrive in this phase
  std::atomic<unsigned> phase_{0};
};

// Starts follow(t) on a thread of its own for each part t from the second on, into
// `threads`, if `start`. A part that gets no thread (std::system_error) is returned, for the
// calling thread to run; where starting one throws anything else, that goes to `error` and
// no more are started. Either way the part is dropped from the barrier.
template <typename Follow>
std::vector<std::size_t> startThreads(std::size_t parts, const Follow& follow,
                                      SpinningBarrier& barrier, std::vector<std::thread>& threads,
                                      bool start, std::exception_ptr& error) {
  std::vector<std::size_t> here;
  here.reserve(parts);
  threads.reserve(parts);
  for (std::size_t t = 1; t < parts; ++t) {
    try {
      if (start && !error) {
        threads.emplace_back(follow, t);
        continue;
      }
    } catch (const std::system_error&) {
      here.push_back(t);
    } catch (...) {
      error = std::current_exception();
    }
    barrier.arrive_and_drop();
  }
  return here;
}
#endif

// Runs `phases` phases over `parts` parts: before(p) on the calling thread alone, then
// part(p, t) for every part t, each on a thread of its own, started once for all phases,
// where one can be had; the first part, and any that gets no thread, run on the calling
// thread. The first phase's `before` runs before any thread starts, so that a thread begins
// its first part as soon as it runs. What a part or `before` throws ends the phases and
// comes out here, the first by part (then what starting a thread threw), once every thread
// ended. The threads, the barrier and the room for errors are made here, and `before` makes
// room for the parts: a part allocates nothing.
template <typename Before, typename Part>
void runPhases(std::size_t parts, std::size_t phases, const Before& before, const Part& part) {
  std::vector<std::exception_ptr> errors(parts + 1);  // by part, then from starting threads
  bool failed = false;  // written by the calling thread only, a barrier away from the reads
  const auto runPart = [&](std::size_t phase, std::size_t t) {
    if (failed) return;
    try {
      part(phase, t);
    } catch (...) {
      errors[t] = std::current_exception();
    }
  };
  const auto prepare = [&](std::size_t phase) {
    try {
      if (!failed) before(phase);
    } catch (...) {
      errors[0] = std::current_exception();
      failed = true;
    }
  };
  prepare(0);
#ifdef LJ_FOREST_THREADS
  SpinningBarrier barrier(static_cast<std::ptrdiff_t>(parts));
  // After its last part a thread only arrives: it ends at once, where waiting to be woken
  // would keep the join waiting for it.
  const auto follow = [&](std::size_t t) {
    for (std::size_t phase = 0; phase < phases; ++phase) {
      if (phase > 0) barrier.arrive_and_wait();  // `before` has made room
      runPart(phase, t);
      if (phase + 1 < phases) {
        barrier.arrive_and_wait();
      } else {
        barrier.arrive_and_drop();
      }
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> here =
      startThreads(parts, follow, barrier, threads, !failed, errors[parts]);
  const auto meet = [&barrier] { barrier.arrive_and_wait(); };
#else
  std::vector<std::size_t> here;
  for (std::size_t t = 1; t < parts; ++t) here.push_back(t);
  const auto meet = [] {};
#endif
  for (std::size_t phase = 0; phase < phases; ++phase) {
    if (phase > 0) {
      prepare(phase);
      meet();
    }
    runPart(phase, 0);
    for (const std::size_t t : here) runPart(phase, t);
    meet();
    for (const std::exception_ptr& error : errors) failed = failed || error != nullptr;
  }
#ifdef LJ_FOREST_THREADS
  for (std::thread& thread : threads) thread.join();
#endif
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
}

// A column's steps touch at most two new nodes each; a node for every symbol of their range
// is at most a quarter more than the steps, and two.
std::size_t nodeBound(std::size_t steps, std::size_t rows) {
  if (steps == 0) return 0;
  return std::max(std::min<std::size_t>(2 * steps, rows), steps + steps / 4 + 2);
}

// How a step sorted by column is held in a word: its position in the low bits and, where
// they fit above it (and the build does not keep them in the log), its two rows, so that a
// column's steps are read in turn, twice on threads, instead of each from its own place in
// the log; otherwise the rows are read from the log.
struct SortedLayout {
  int positionBits = 0;
  int rowBits = 0;
  bool rowsBeside = false;

  SortedLayout() = default;
  SortedLayout(std::size_t steps, std::size_t rows, ProofForest::SortedRows where)
      : positionBits(std::bit_width(steps > 0 ? steps - 1 : 0)),
        rowBits(std::bit_width(rows > 0 ? rows - 1 : 0)),
        rowsBeside(where == ProofForest::SortedRows::kBesideWhereTheyFit &&
                   positionBits + 2 * rowBits <= 64) {}
  std::uint64_t held(std::size_t position, const StepLog::Entry& step) const {
    if (!rowsBeside) return position;
    const std::uint64_t rows = step.row | std::uint64_t{step.otherRow} << rowBits;
    return position | rows << positionBits;
  }
  std::uint32_t position(std::uint64_t held) const {
    return static_cast<std::uint32_t>(held & ((std::uint64_t{1} << positionBits) - 1));
  }
  std::uint32_t row(std::uint64_t held) const {
    return static_cast<std::uint32_t>(held >> positionBits & ((std::uint64_t{1} << rowBits) - 1));
  }
  std::uint32_t otherRow(std::uint64_t held) const {
    return static_cast<std::uint32_t>(held >> positionBits >> rowBits);
  }
};

// The words of bits over `span` symbols.
std::size_t wordsOver(std::uint64_t span) { return static_cast<std::size_t>((span + 63) / 64); }

// The column's tree that holds `node`, in the union-find `parent`.
std::uint32_t treeOf(std::uint32_t* parent, std::uint32_t node) {
  while (parent[node] != node) node = parent[node] = parent[parent[node]];
  return node;
}

// By thread: the first of its columns, consecutive, so that each has about as many steps;
// the last entry is the column count.
std::vector<std::size_t> splitColumns(const std::vector<std::uint32_t>& columnSteps,
                                      std::size_t steps, std::size_t threads) {
  std::vector<std::size_t> split(threads + 1, columnSteps.size());
  split[0] = 0;
  std::size_t at = 0;
  std::size_t t = 1;
  for (std::size_t k = 0; k < columnSteps.size(); at += columnSteps[k++]) {
    while (t < threads && at >= steps / threads * t) split[t++] = k;
  }
  return split;
}

}  // namespace

// Scratch of the build of one column at a time, one for each thread: by row, its starting
// symbol in the column at hand; for that column, the symbols of its steps' two cells, the
// same sorted without repeats, a close column's bits and its nodes by symbol less its
// least, and by node the trees as a union-find with sizes, so that the smaller tree is
// turned around on each edge. A thread's scratch is sized before it starts.
struct ProofForest::ColumnScratch {
  std::vector<Symbol> symbolOfRow;
  std::vector<Symbol> cellSymbols;
  std::vector<Symbol> sorted;
  std::vector<std::uint64_t> bits;
  std::vector<Node> nodeOfSymbol;
  std::vector<Node> treeParent;
  std::vector<std::uint32_t> treeSize;
};

// The log sorted by column in parts, each on one thread: a part's steps lie in its own
// stretch, from where the part begins in the log, by column and within a column in order,
// each held as SortedLayout says; `ends` gives, by part and then column, where the
// column's steps end in the part's stretch. A column's steps are its runs in the parts in
// turn: each part writes only its stretch, and the runs come in the log's order.
struct ProofForest::SortedSteps {
  NodeArray<std::uint64_t> held;
  std::vector<std::uint32_t> ends;
  std::vector<std::size_t> starts;  // by part, and the log's size
  std::size_t columns = 0;
  SortedLayout layout;

  // each(i, at, left) for the column's i-th step, held at `at`, `left` held from there to
  // the end of its run.
  template <typename Each>
  void forEach(std::uint32_t column, const Each& each) const {
    std::size_t i = 0;
    for (std::size_t t = 0; t + 1 < starts.size(); ++t) {
      const std::uint32_t* partEnds = ends.data() + t * columns;
      const std::uint64_t* part = held.data() + starts[t];
      const std::uint32_t end = partEnds[column];
      for (std::uint32_t j = column == 0 ? 0 : partEnds[column - 1]; j < end; ++j) {
        each(i++, part + j, end - j);
      }
    }
  }
};

void ProofForest::build(std::size_t threads, SortedRows rows) {
  if (built_) return;
  built_ = true;
  explained_ = true;
  // The edges are labelled with the steps' positions, below the mark of an untouched node.
  if (log_.size() >= kUntouched) throw std::bad_alloc();
  columnNodes_.assign(start_.columnCount(), ColumnNodes{});
  nodeStarts_.assign(1, 0);
  const std::size_t use = threadsFor(threads);
  if (use > 1) {
    buildInParallel(use, rows);
  } else {
    buildAlone(rows);
  }
}

// The threads that the build takes: as asked (where there are none, the parts run in turn
// on the calling thread), or, where there are threads and the steps are many, the
// machine's up to kMostThreads, as long as each thread's symbols by row and a count for
// each column take no more than half a byte a step in all (the counts of more sort parts
// than threads are bounded on their own, sortPartsFor).
std::size_t ProofForest::threadsFor(std::size_t asked) const {
  if (asked != 0) return asked;
#ifdef LJ_FOREST_THREADS
  if (log_.size() < kThreadedSteps) return 1;
  std::size_t threads = std::min<std::size_t>(std::thread::hardware_concurrency(), kMostThreads);
  const std::size_t perThread = 4 * (rows_ + start_.columnCount());
  while (threads > 1 && threads * perThread > log_.size() / 2) --threads;
  return std::max<std::size_t>(threads, 1);
#else
  return 1;
#endif
}

// The steps sorted by column, stably, then each column's nodes and edges in turn. The links
// have room for as many nodes as the steps can touch, taken up only as they are used.
void ProofForest::buildAlone(SortedRows rows) {
  const std::size_t columns = start_.columnCount();
  std::size_t bound = 0;
  for (std::size_t k = 0; k < columns; ++k) bound += nodeBound(columnSteps_[k], rows_);
  links_.reserve(bound);
  ColumnScratch scratch;
  if (log_.size() > 0) {
    scratch.symbolOfRow.resize(rows_);
    for (std::size_t i = 0; i < rows_; ++i) scratch.symbolOfRow[i] = Tableau::rowSymbol(i);
  }
  SortedSteps sorted;
  roomToSort(sorted, 1, rows);
  sortPart(0, sorted);
  for (std::uint32_t k = 0; k < columns; ++k) {
    buildColumn(k, sorted, scratch);
    nodeStarts_.push_back(links_.size());
  }
  if (links_.size() >= kNoNode) throw std::bad_alloc();  // more nodes than numbers
}

// Room to sort the log in `parts` parts of about equal steps, the counts 0.
void ProofForest::roomToSort(SortedSteps& sorted, std::size_t parts, SortedRows rows) const {
  sorted.columns = columnSteps_.size();
  sorted.layout = SortedLayout(log_.size(), rows_, rows);
  sorted.held.resize(log_.size());
  sorted.ends.assign(parts * sorted.columns, 0);
  sorted.starts.resize(parts + 1);
  for (std::size_t t = 0; t < parts; ++t) sorted.starts[t] = log_.size() / parts * t;
  sorted.starts[parts] = log_.size();
}

// A part's steps counted by column, then put in order in its stretch, stably: a counting
// sort of its own.
void ProofForest::sortPart(std::size_t part, SortedSteps& sorted) const {
  std::uint32_t* const next = sorted.ends.data() + part * sorted.columns;
  const std::size_t first = sorted.starts[part];
  const std::size_t end = sorted.starts[part + 1];
  if (first == 0 && end == log_.size()) {
    std::copy(columnSteps_.begin(), columnSteps_.end(), next);  // the whole log, counted
  } else {
    for (std::size_t s = first; s < end; ++s) ++next[columnOf(log_.withoutRows(s))];
  }
  std::uint32_t at = 0;
  for (std::size_t k = 0; k < sorted.columns; ++k) at += std::exchange(next[k], at);
  const SortedLayout& layout = sorted.layout;
  std::uint64_t* const stretch = sorted.held.data() + first;
  for (std::size_t s = first; s < end; ++s) {
    const StepLog::Entry step = layout.rowsBeside ? log_[s] : log_.withoutRows(s);
    stretch[next[columnOf(step)]++] = layout.held(s, step);
  }
}

// The symbols of the column's steps' two cells, into the scratch, and the least and the
// greatest of them.
std::pair<Symbol, Symbol> ProofForest::readColumn(std::uint32_t column, const SortedSteps& sorted,
                                                  ColumnScratch& scratch) const {
  std::vector<Symbol>& symbolOfRow = scratch.symbolOfRow;
  const std::span<const StoredCell> stored = start_.storedCells(column);
  for (const StoredCell& cell : stored) symbolOfRow[cell.row] = cell.symbol;
  scratch.cellSymbols.resize(2 * std::size_t{columnSteps_[column]});
  Symbol lowest = std::numeric_limits<Symbol>::max();
  Symbol highest = std::numeric_limits<Symbol>::min();
  const auto read = [&](std::size_t i, std::uint32_t row, std::uint32_t otherRow) {
    const Symbol one = symbolOfRow[row];
    const Symbol other = symbolOfRow[otherRow];
    scratch.cellSymbols[2 * i] = one;
    scratch.cellSymbols[2 * i + 1] = other;
    lowest = std::min({lowest, one, other});
    highest = std::max({highest, one, other});
  };
  const SortedLayout& layout = sorted.layout;
  sorted.forEach(column, [&](std::size_t i, const std::uint64_t* at, std::size_t left) {
    if (layout.rowsBeside) return read(i, layout.row(*at), layout.otherRow(*at));
    // A column's steps are spread over the log: the ones a little ahead are asked for early.
    if (left > kLookAhead) log_.prefetch(layout.position(at[kLookAhead]));
    const StepLog::Entry step = log_.rowsOnly(layout.position(*at));
    read(i, step.row, step.otherRow);
  });
  for (const StoredCell& cell : stored) symbolOfRow[cell.row] = Tableau::rowSymbol(cell.row);
  return {lowest, highest};
}

// The column's nodes: its steps' starting symbols, ascending; then its edges.
void ProofForest::buildColumn(std::uint32_t column, const SortedSteps& sorted,
                              ColumnScratch& scratch) {
  const std::size_t count = columnSteps_[column];
  if (count == 0) return;
  const auto [lowest, highest] = readColumn(column, sorted, scratch);
  const auto base = static_cast<Node>(links_.size());
  const std::size_t nodes = numberNodes(column, lowest, highest, count, scratch);
  // Each new node is a root. Filled by resize(n, value), the links cost a stall each, as
  // GCC 12 stores the value to the stack in parts and reads it back whole on every turn.
  links_.resize(base + nodes);
  std::fill(links_.begin() + base, links_.end(), Link{kNoNode, kUntouched});
  addEdges(column, sorted, base, static_cast<Node>(nodes), scratch);
}

// How a column's nodes are numbered (ColumnNodes), from its least and greatest symbol and
// its steps, each of which joins two of its classes: they touch at least steps + 1.
void ProofForest::classify(ColumnNodes& nodes, Symbol lowest, Symbol highest, std::size_t steps) {
  nodes.lowest = lowest;
  nodes.span = static_cast<std::uint64_t>(static_cast<std::int64_t>(highest) - lowest) + 1;
  if (nodes.span <= steps + steps / 4 + 2) {
    nodes.numbering = Numbering::kEverySymbol;
  } else if (nodes.span > 4 * steps + 64) {
    nodes.numbering = Numbering::kListed;
  } else {
    nodes.numbering = Numbering::kClose;
  }
}

// Numbers the column's nodes from 0, ascending by their symbols, and returns their count.
// Where the steps touch nearly every symbol of their range, a symbol's node is its offset
// from the least. Symbols spread over a small range are numbered through an array by their
// offset, with no sort, and kept as a bitmap over the range with the count before each
// word; others are sorted, kept, and found by search.
std::size_t ProofForest::numberNodes(std::uint32_t column, Symbol lowest, Symbol highest,
                                     std::size_t steps, ColumnScratch& scratch) {
  ColumnNodes& nodes = columnNodes_[column];
  classify(nodes, lowest, highest, steps);
  if (nodes.numbering == Numbering::kEverySymbol) return static_cast<std::size_t>(nodes.span);
  if (nodes.numbering == Numbering::kListed) {
    nodes.first = symbols_.size();
    const std::size_t count = sortSymbols(scratch);
    symbols_.insert(symbols_.end(), scratch.sorted.begin(), scratch.sorted.end());
    return count;
  }
  nodes.first = presence_.size();
  const std::size_t words = wordsOver(nodes.span);
  presence_.resize(nodes.first + words, 0);
  ranks_.resize(nodes.first + words);
  return numberClose(nodes, scratch);
}

// The column's symbols sorted without repeats, into the scratch; returns their count.
std::size_t ProofForest::sortSymbols(ColumnScratch& scratch) {
  std::vector<Symbol>& sorted = scratch.sorted;
  sorted.assign(scratch.cellSymbols.begin(), scratch.cellSymbols.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  return sorted.size();
}

// Sets a close column's bits (its words 0 before), the nodes before each word, and its
// nodes by offset; returns the count. The build finds a node by its offset in an array,
// which costs one read where the rank costs a count of bits; the proof, which asks for
// few, counts.
ProofForest::Node ProofForest::numberClose(const ColumnNodes& nodes, ColumnScratch& scratch) {
  std::uint64_t* bits = presence_.data() + nodes.first;
  for (const Symbol symbol : scratch.cellSymbols) {
    const auto offset = static_cast<std::uint64_t>(std::int64_t{symbol} - nodes.lowest);
    bits[offset / 64] |= std::uint64_t{1} << (offset % 64);
  }
  scratch.nodeOfSymbol.resize(static_cast<std::size_t>(nodes.span));
  Node count = 0;
  for (std::size_t w = 0; w < wordsOver(nodes.span); ++w) {
    ranks_[nodes.first + w] = count;
    for (std::uint64_t left = bits[w]; left != 0; left &= left - 1) {
      scratch.nodeOfSymbol[64 * w + static_cast<std::size_t>(std::countr_zero(left))] = count++;
    }
  }
  return count;
}

// The first half of a build on several threads: the column's numbering, all but where its
// kept symbols begin, and its node count, counted in the scratch alone.
std::size_t ProofForest::countNodes(std::uint32_t column, const SortedSteps& sorted,
                                    ColumnScratch& scratch) {
  const std::size_t count = columnSteps_[column];
  if (count == 0) return 0;
  const auto [lowest, highest] = readColumn(column, sorted, scratch);
  ColumnNodes& nodes = columnNodes_[column];
  classify(nodes, lowest, highest, count);
  if (nodes.numbering == Numbering::kEverySymbol) return static_cast<std::size_t>(nodes.span);
  if (nodes.numbering == Numbering::kListed) return sortSymbols(scratch);
  std::vector<std::uint64_t>& bits = scratch.bits;
  bits.assign(wordsOver(nodes.span), 0);
  for (const Symbol symbol : scratch.cellSymbols) {
    const auto offset = static_cast<std::uint64_t>(std::int64_t{symbol} - nodes.lowest);
    bits[offset / 64] |= std::uint64_t{1} << (offset % 64);
  }
  std::size_t nodeCount = 0;
  for (const std::uint64_t word : bits) nodeCount += static_cast<std::size_t>(bitsSet(word));
  return nodeCount;
}

// The second half: the column's symbols read again, its kept symbols or bits put where the
// first half's counts placed them, and its edges.
void ProofForest::placeColumn(std::uint32_t column, const SortedSteps& sorted,
                              ColumnScratch& scratch) {
  if (columnSteps_[column] == 0) return;
  readColumn(column, sorted, scratch);
  const ColumnNodes& nodes = columnNodes_[column];
  if (nodes.numbering == Numbering::kListed) {
    sortSymbols(scratch);
    std::copy(scratch.sorted.begin(), scratch.sorted.end(), symbols_.begin() + nodes.first);
  } else if (nodes.numbering == Numbering::kClose) {
    numberClose(nodes, scratch);
  }
  const auto base = static_cast<Node>(nodeStarts_[column]);
  const auto end = static_cast<Node>(nodeStarts_[column + 1]);
  std::fill(links_.begin() + base, links_.begin() + end, Link{kNoNode, kUntouched});
  addEdges(column, sorted, base, end - base, scratch);
}

// The number within its column of the node at `offset` from a close column's least
// symbol, whose bit is set.
ProofForest::Node ProofForest::rankOf(const ColumnNodes& nodes, std::uint64_t offset) const {
  const std::size_t word = nodes.first + static_cast<std::size_t>(offset / 64);
  const std::uint64_t below = presence_[word] & ((std::uint64_t{1} << (offset % 64)) - 1);
  return ranks_[word] + static_cast<Node>(bitsSet(below));
}

// Each step's edge between its two cells' nodes, numbered here from 0 at `base`: the
// smaller tree is turned around to hang from the other cell.
void ProofForest::addEdges(std::uint32_t column, const SortedSteps& sorted, Node base, Node nodes,
                           ColumnScratch& scratch) {
  const ColumnNodes& numbering = columnNodes_[column];
  // A close column's `first` is a word of its bits (ColumnNodes).
  const Symbol* first =
      numbering.numbering == Numbering::kListed ? symbols_.data() + numbering.first : nullptr;
  const std::vector<Node>& nodeOfSymbol = scratch.nodeOfSymbol;
  const auto nodeOf = [&](Symbol symbol) -> Node {
    const auto offset = static_cast<std::size_t>(std::int64_t{symbol} - numbering.lowest);
    if (numbering.numbering == Numbering::kEverySymbol) return static_cast<Node>(offset);
    if (numbering.numbering == Numbering::kClose) return nodeOfSymbol[offset];
    return static_cast<Node>(std::lower_bound(first, first + nodes, symbol) - first);
  };
  scratch.treeParent.resize(nodes);
  std::iota(scratch.treeParent.begin(), scratch.treeParent.end(), Node{0});
  scratch.treeSize.assign(nodes, 1);
  const std::vector<Symbol>& cells = scratch.cellSymbols;
  const SortedLayout& layout = sorted.layout;
  sorted.forEach(column, [&](std::size_t i, const std::uint64_t* at, std::size_t) {
    addEdge(scratch, base, nodeOf(cells[2 * i]), nodeOf(cells[2 * i + 1]), layout.position(*at));
  });
}

// The edge of one step between nodes `a` and `b` of the column whose nodes start at `base`.
// A node that no step touched yet is a tree of its own, the smaller one: it hangs from the
// other at once, as the general case would hang it, with nothing to turn around. Either
// way `b` is touched now: a root keeps the mark of an untouched node until a step reaches
// it. The two ways are kept apart, the mark in each: shared, the tail measured slower.
void ProofForest::addEdge(ColumnScratch& scratch, Node base, Node a, Node b,
                          std::uint32_t position) {
  Link* const links = links_.data() + base;
  Node* const parent = scratch.treeParent.data();
  std::uint32_t* const size = scratch.treeSize.data();
  if (links[a].edge != kUntouched && links[b].edge == kUntouched) std::swap(a, b);
  if (links[a].edge == kUntouched) {
    if (a == b) throw std::logic_error("a step within one class");
    const Node treeB = treeOf(parent, b);
    links[a] = Link{base + b, position};
    if (links[b].edge == kUntouched) links[b].edge = 0;
    parent[a] = treeB;
    ++size[treeB];
    return;
  }
  Node treeA = treeOf(parent, a);
  Node treeB = treeOf(parent, b);
  // The chase joins two classes only, and its classes are the trees.
  if (treeA == treeB) throw std::logic_error("a step within one class");
  if (size[treeA] > size[treeB]) {
    std::swap(a, b);
    std::swap(treeA, treeB);
  }
  makeRoot(base + a);
  links[a] = Link{base + b, position};
  if (links[b].edge == kUntouched) links[b].edge = 0;
  parent[treeA] = treeB;
  size[treeB] += size[treeA];
}

// On several threads, in three phases: the threads sort the log's parts by column, each
// part in a stretch of its own (SortedSteps), a part at a time as each is free; then each
// counts the nodes of consecutive columns of about equal steps (splitColumns), which are
// placed after the columns' before them, with room made for them; then it fills those
// columns in.
void ProofForest::buildInParallel(std::size_t threads, SortedRows rows) {
  const std::size_t columns = start_.columnCount();
  SortedSteps sorted;
  const std::size_t sortParts = sortPartsFor(threads);
  roomToSort(sorted, sortParts, rows);
  keepOffHugePages(sorted.held);
  std::atomic<std::size_t> nextSortPart{0};
  const std::vector<std::size_t> split = splitColumns(columnSteps_, log_.size(), threads);
  std::vector<ColumnScratch> scratch(threads);
  for (std::size_t t = 0; t < threads; ++t) sizeForCounting(scratch[t], split[t], split[t + 1]);
  std::vector<std::size_t> nodes(columns, 0);
  const auto before = [&](std::size_t phase) {
    if (phase != 2) return;
    placeNodes(nodes);
    for (std::size_t t = 0; t < threads; ++t) {
      sizeForPlacing(scratch[t], nodes, split[t], split[t + 1]);
    }
  };
  const auto part = [&](std::size_t phase, std::size_t t) {
    if (phase == 0) {
      for (std::size_t p = nextSortPart++; p < sortParts; p = nextSortPart++) sortPart(p, sorted);
      return;
    }
    for (auto k = static_cast<std::uint32_t>(split[t]); k < split[t + 1]; ++k) {
      if (phase == 1) {
        nodes[k] = countNodes(k, sorted, scratch[t]);
      } else {
        placeColumn(k, sorted, scratch[t]);
      }
    }
  };
  runPhases(threads, 3, before, part);
}

// The parts that `threads` threads sort the log in: a few for each, each taken by the next
// thread that is free, so that one that starts late or is held up sorts fewer; one for each
// where the parts' counts by column would take more than a quarter byte a step.
std::size_t ProofForest::sortPartsFor(std::size_t threads) const {
  const std::size_t parts = kSortPartsPerThread * threads;
  const std::size_t countBytes = parts * columnSteps_.size() * sizeof(std::uint32_t);
  return countBytes <= log_.size() / 4 ? parts : threads;
}

// Room in a thread's scratch to count the nodes of columns [from, to).
void ProofForest::sizeForCounting(ColumnScratch& scratch, std::size_t from, std::size_t to) const {
  std::size_t steps = 0;
  for (std::size_t k = from; k < to; ++k) steps = std::max<std::size_t>(steps, columnSteps_[k]);
  if (steps == 0) return;
  scratch.symbolOfRow.resize(rows_);
  for (std::size_t i = 0; i < rows_; ++i) scratch.symbolOfRow[i] = Tableau::rowSymbol(i);
  scratch.cellSymbols.reserve(2 * steps);
  // A close column's symbols span at most four times its steps, and 64 (classify).
  scratch.bits.reserve(wordsOver(4 * std::uint64_t{steps} + 64));
}

// Room in a thread's scratch to fill in columns [from, to), numbered and counted.
void ProofForest::sizeForPlacing(ColumnScratch& scratch, const std::vector<std::size_t>& nodes,
                                 std::size_t from, std::size_t to) const {
  std::size_t trees = 0;
  std::size_t sorted = 0;
  std::size_t span = 0;
  for (std::size_t k = from; k < to; ++k) {
    trees = std::max(trees, nodes[k]);
    if (columnSteps_[k] == 0) continue;
    const ColumnNodes& column = columnNodes_[k];
    if (column.numbering == Numbering::kListed)
      sorted = std::max<std::size_t>(sorted, 2 * columnSteps_[k]);
    if (column.numbering == Numbering::kClose)
      span = std::max(span, static_cast<std::size_t>(column.span));
  }
  std::vector<std::uint64_t>().swap(scratch.bits);
  scratch.sorted.reserve(sorted);
  scratch.nodeOfSymbol.reserve(span);
  scratch.treeParent.reserve(trees);
  scratch.treeSize.reserve(trees);
}

// Where each column's nodes, and its kept symbols or bits, begin: after the columns' before
// it, as the build on one thread puts them; and room for all of them.
void ProofForest::placeNodes(const std::vector<std::size_t>& nodes) {
  std::size_t listed = 0;
  std::size_t words = 0;
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    nodeStarts_.push_back(nodeStarts_.back() + nodes[k]);
    if (columnSteps_[k] == 0) continue;
    ColumnNodes& column = columnNodes_[k];
    if (column.numbering == Numbering::kListed) {
      column.first = listed;
      listed += nodes[k];
    } else if (column.numbering == Numbering::kClose) {
      column.first = words;
      words += wordsOver(column.span);
    }
  }
  if (nodeStarts_.back() >= kNoNode) throw std::bad_alloc();  // more nodes than numbers
  // The presence bits are written here, the other arrays first on the threads.
  symbols_.resize(listed);
  keepOffHugePages(symbols_);
  presence_.resize(words, 0);
  ranks_.resize(words);
  keepOffHugePages(ranks_);
  links_.reserve(nodeStarts_.back());
  keepOffHugePages(links_);
  links_.resize(nodeStarts_.back());
}

bool ProofForest::sameForestAs(const ProofForest& other) const {
  return built_ && other.built_ && nodeStarts_ == other.nodeStarts_ &&
         columnNodes_ == other.columnNodes_ && presence_ == other.presence_ &&
         ranks_ == other.ranks_ && symbols_ == other.symbols_ && links_ == other.links_;
}
