// The proof forest. The steps are logged as they come and the forest is
// built from the log column by column (proof_forest_build.cpp). The explanation walks
// from both ends of a pair towards their meeting point, skipping edges
// already in the proof, so each proof edge is paid for once.

#include "explain/proof_forest.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

ProofForest::ColumnLists ProofForest::columnListsOf(const DependencyList& dependencies,
                                                    const AttributeList& attributes,
                                                    const NameIndex& index, bool rhs) {
  ColumnLists lists;
  lists.starts.reserve(dependencies.size() + 1);
  lists.starts.push_back(0);
  for (const FunctionalDependency& dependency : dependencies) {
    std::vector<std::uint32_t> columns;
    for (const AttributeName& name : rhs ? dependency.rhs : dependency.lhs) {
      const std::size_t column = index.first(name);
      if (column < attributes.size()) columns.push_back(static_cast<std::uint32_t>(column));
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    lists.columns.insert(lists.columns.end(), columns.begin(), columns.end());
    lists.starts.push_back(lists.columns.size());
  }
  return lists;
}

ProofForest::ColumnLists ProofForest::columnListsOf(
    const std::vector<std::span<const std::uint32_t>>& sides) {
  ColumnLists lists;
  lists.starts.reserve(sides.size() + 1);
  lists.starts.push_back(0);
  for (const std::span<const std::uint32_t> side : sides) {
    lists.columns.insert(lists.columns.end(), side.begin(), side.end());
    lists.starts.push_back(lists.columns.size());
  }
  return lists;
}

namespace {

// The most columns of one dependency's list.
std::size_t longestList(const std::vector<std::size_t>& starts) {
  std::size_t longest = 0;
  for (std::size_t d = 0; d + 1 < starts.size(); ++d) {
    longest = std::max(longest, starts[d + 1] - starts[d]);
  }
  return longest;
}

}  // namespace

ProofForest::ProofForest(const Tableau& start, const DependencyList& dependencies,
                         const AttributeList& attributes, const NameIndex& index,
                         std::size_t keepSteps)
    : start_(start),
      lhs_(columnListsOf(dependencies, attributes, index, false)),
      rhs_(columnListsOf(dependencies, attributes, index, true)),
      soleRhs_(soleColumnsOf(rhs_)),
      rows_(start.rowCount()),
      keep_(keepSteps),
      log_(dependencies.size(), longestList(rhs_.starts), start.rowCount()),
      columnSteps_(start.columnCount(), 0) {}

// The sides are sorted without repeats already, as columnListsOf makes them from names.
ProofForest::ProofForest(const Tableau& start, const DependencySides& sides, std::size_t keepSteps)
    : start_(start),
      lhs_(columnListsOf(sides.lhs)),
      rhs_(columnListsOf(sides.rhs)),
      soleRhs_(soleColumnsOf(rhs_)),
      rows_(start.rowCount()),
      keep_(keepSteps),
      log_(sides.lhs.size(), longestList(rhs_.starts), start.rowCount()),
      columnSteps_(start.columnCount(), 0) {}

namespace {

// The bits that values below `count` take.
int bitsBelow(std::size_t count) {
  int bits = 0;
  while (bits < 32 && (std::uint64_t{1} << bits) < count) ++bits;
  return bits;
}

// The bits below `width`, up to 64.
std::uint64_t lowBits(int width) {
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
}

}  // namespace

// A record is two halves of at most 64 bits each, the dependency with the column and the
// two rows, written one after the other.
StepLog::StepLog(std::size_t dependencies, std::size_t places, std::size_t rows)
    : dependencyBits_(bitsBelow(dependencies)),
      placeBits_(bitsBelow(places)),
      rowBits_(bitsBelow(rows)),
      stride_(static_cast<std::size_t>(dependencyBits_ + placeBits_ + 2 * rowBits_)) {}

// The word after a field's is always present (push_back): both are read, without a test
// of whether the field crosses into the second, which a random read cannot predict. The
// second is shifted in two steps, so that no shift is by 64.
std::uint64_t StepLog::get(std::size_t bit, int width) const {
  const std::size_t word = bit / 64;
  const int offset = static_cast<int>(bit % 64);
  const std::uint64_t value = words_[word] >> offset | (words_[word + 1] << 1) << (63 - offset);
  return value & lowBits(width);
}

void StepLog::prefetch(std::size_t position) const {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(words_.data() + position * stride_ / 64);
#else
  (void)position;
#endif
}

StepLog::Entry StepLog::rowsOnly(std::size_t position) const {
  const int first = dependencyBits_ + placeBits_;
  const std::uint64_t rows =
      get(position * stride_ + static_cast<std::size_t>(first), 2 * rowBits_);
  return {0, 0, static_cast<std::uint32_t>(rows & lowBits(rowBits_)),
          static_cast<std::uint32_t>(rows >> rowBits_)};
}

StepLog::Entry StepLog::withoutRows(std::size_t position) const {
  const std::uint64_t sides = get(position * stride_, dependencyBits_ + placeBits_);
  return {static_cast<std::uint32_t>(sides & lowBits(dependencyBits_)),
          static_cast<std::uint32_t>(sides >> dependencyBits_), 0, 0};
}

StepLog::Entry StepLog::operator[](std::size_t position) const {
  const std::size_t bit = position * stride_;
  const int first = dependencyBits_ + placeBits_;
  const std::uint64_t sides = get(bit, first);
  const std::uint64_t rows = get(bit + static_cast<std::size_t>(first), 2 * rowBits_);
  return {static_cast<std::uint32_t>(sides & lowBits(dependencyBits_)),
          static_cast<std::uint32_t>(sides >> dependencyBits_),
          static_cast<std::uint32_t>(rows & lowBits(rowBits_)),
          static_cast<std::uint32_t>(rows >> rowBits_)};
}

// The place of `column` among the rhs columns of a step of this tableau and this list.
// Each step of a chase comes here: the common case, a dependency with one rhs column,
// reads one number. Inline, for the recorder.
inline std::uint32_t ProofForest::placeOf(std::uint32_t dependency, std::uint32_t row,
                                          std::uint32_t otherRow, std::uint32_t column) const {
  if (std::max(row, otherRow) >= rows_ || dependency >= soleRhs_.size()) {
    throw std::logic_error("a step outside the tableau");
  }
  if (soleRhs_[dependency] == column) return 0;
  return static_cast<std::uint32_t>(placeInRhs(dependency, column));
}

// Logs a step, where steps may still come.
std::size_t ProofForest::logStep(std::size_t dependency, std::size_t row, std::size_t otherRow,
                                 std::size_t column) {
  if (explained_) throw std::logic_error("a step after a proof");
  if (std::max({dependency, row, otherRow, column}) > UINT32_MAX) {
    throw std::logic_error("a step outside the tableau");
  }
  const auto narrow = [](std::size_t value) { return static_cast<std::uint32_t>(value); };
  const std::uint32_t place =
      placeOf(narrow(dependency), narrow(row), narrow(otherRow), narrow(column));
  const std::size_t position = log_.size();
  log_.push_back({narrow(dependency), place, narrow(row), narrow(otherRow)});
  ++columnSteps_[column];
  return position;
}

// The same for a batch of steps, checked as logStep checks them, from locals that the
// log's writes cannot change. A step outside the tableau throws with the steps before it
// logged, as when each is logged on its own.
void ProofForest::logPlaces(std::span<const StepPlace> places) {
  if (explained_) throw std::logic_error("a step after a proof");
  const std::size_t rows = rows_;
  const std::span<const std::uint32_t> sole = soleRhs_;
  std::uint32_t* const columnSteps = columnSteps_.data();
  log_.appendEach(places.size(), [&](std::size_t i) {
    const StepPlace& step = places[i];
    if (std::max(step.row, step.otherRow) >= rows || step.dependency >= sole.size()) {
      throw std::logic_error("a step outside the tableau");
    }
    const std::uint32_t place =
        sole[step.dependency] == step.column
            ? 0
            : static_cast<std::uint32_t>(placeInRhs(step.dependency, step.column));
    ++columnSteps[step.column];
    return StepLog::Entry{step.dependency, place, step.row, step.otherRow};
  });
}

std::size_t ProofForest::add(const RecordedStep& step) {
  const std::size_t position = logStep(step.dependency, step.row, step.otherRow, step.column);
  if (steps_.size() < keep_) steps_.push_back(step);
  return position;
}

std::size_t ProofForest::placeInRhs(std::size_t dependency, std::size_t column) const {
  const std::uint32_t* first = rhs_.columns.data() + rhs_.starts[dependency];
  const std::uint32_t* end = rhs_.columns.data() + rhs_.starts[dependency + 1];
  const std::uint32_t* place = std::lower_bound(first, end, column);
  if (place == end || *place != column) throw std::logic_error("a step outside the rhs");
  return static_cast<std::size_t>(place - first);
}

// By dependency, its rhs column where it has one alone, else kNoColumn.
std::vector<std::uint32_t> ProofForest::soleColumnsOf(const ColumnLists& rhs) {
  std::vector<std::uint32_t> sole(rhs.starts.size() - 1, kNoColumn);
  for (std::size_t d = 0; d < sole.size(); ++d) {
    if (rhs.starts[d + 1] - rhs.starts[d] == 1) sole[d] = rhs.columns[rhs.starts[d]];
  }
  return sole;
}

ProofForest::Node ProofForest::existingNode(std::uint32_t column, Symbol symbol) const {
  const std::size_t base = nodeStarts_[column];
  const std::size_t count = nodeStarts_[column + 1] - base;
  const ColumnNodes& nodes = columnNodes_[column];
  const auto offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(symbol) - nodes.lowest);
  const bool inSpan = symbol >= nodes.lowest && offset < nodes.span;
  if (count == 0) {
    // No step in the column: no node.
  } else if (nodes.numbering == Numbering::kEverySymbol) {
    if (inSpan && links_[base + offset].edge != kUntouched) return static_cast<Node>(base + offset);
  } else if (nodes.numbering == Numbering::kClose) {
    if (inSpan && (presence_[nodes.first + offset / 64] >> (offset % 64) & 1) != 0) {
      return static_cast<Node>(base + rankOf(nodes, offset));
    }
  } else {
    const Symbol* first = symbols_.data() + nodes.first;
    const Symbol* found = std::lower_bound(first, first + count, symbol);
    if (found != first + count && *found == symbol) {
      return static_cast<Node>(base + static_cast<std::size_t>(found - first));
    }
  }
  throw std::logic_error("no step reached this cell");
}

// The sets hold the nodes that the proof reached alone: a node not in the table is the top
// of its own set. The walk up is followed by a second one that hangs every node passed
// from the top.
ProofForest::Node ProofForest::setOf(Node node) {
  const auto linkOf = [this](Node at) {
    return sets_.find(mixBits(at), [at](const SetLink& link) { return link.node == at; });
  };
  Node top = node;
  for (const SetLink* link = linkOf(top); link != nullptr; link = linkOf(top)) top = link->above;
  while (node != top) {
    SetLink* link = linkOf(node);
    node = link->above;
    link->above = top;
  }
  return top;
}

// Reverses the path from `node` to its root, edge labels with it.
void ProofForest::makeRoot(Node node) {
  Node previous = kNoNode;
  std::uint32_t previousEdge = 0;
  while (node != kNoNode) {
    const Link link = links_[node];
    links_[node] = Link{previous, previousEdge};
    previous = node;
    previousEdge = link.edge;
    node = link.parent;
  }
}

std::vector<std::size_t> ProofForest::explainRow(std::size_t row) {
  build(0);
  // Nothing is in the proof yet: every node is a set of its own.
  sets_ = LinearTable<SetLink>();
  std::vector<NodePair> pending;
  for (std::uint32_t column = 0; column < start_.columnCount(); ++column) {
    const Symbol symbol = start_.cell(row, column);
    if (symbol == kDistinguishedSymbol) continue;
    pending.emplace_back(existingNode(column, symbol), existingNode(column, kDistinguishedSymbol));
  }
  std::vector<std::size_t> proof;
  while (!pending.empty()) {
    const auto [a, b] = pending.back();
    pending.pop_back();
    explainPair(a, b, pending, proof);
  }
  std::sort(proof.begin(), proof.end());
  return proof;
}

void ProofForest::explainPair(Node a, Node b, std::vector<NodePair>& pending,
                              std::vector<std::size_t>& proof) {
  if (setOf(a) == setOf(b)) return;  // their path is in the proof already
  const Node meeting = meetingTop(a, b);
  explainUpTo(a, meeting, pending, proof);
  explainUpTo(b, meeting, pending, proof);
}

// The top of the first set that the walks up from `a` and from `b` both
// reach. The walks take turns, one set per turn, so that neither goes far
// beyond the meeting point.
ProofForest::Node ProofForest::meetingTop(Node a, Node b) {
  forgetWalk();
  Node ends[2] = {top(a), top(b)};
  bool atRoot[2] = {false, false};
  for (int side = 0;; side ^= 1) {
    if (atRoot[side]) {
      if (atRoot[side ^ 1]) throw std::logic_error("two cells in different classes");
      continue;
    }
    const Node end = ends[side];
    const Walked* passed =
        walked_.findOrInsert(mixBits(end), [end](const Walked& w) { return w.node == end; }, {end});
    if (passed != nullptr) return end;  // each side passes a node once: the other side did
    walkedNodes_.push_back(end);
    if (links_[end].parent == kNoNode) {
      atRoot[side] = true;
    } else {
      ends[side] = top(links_[end].parent);
    }
  }
}

// Empties the marks of the last walk, one by one while they are few.
void ProofForest::forgetWalk() {
  if (walkedNodes_.size() > kMarksErasedOneByOne) {
    walked_ = LinearTable<Walked>();
  } else {
    for (const Node node : walkedNodes_) {
      walked_.erase(
          walked_.find(mixBits(node), [node](const Walked& w) { return w.node == node; }));
    }
  }
  walkedNodes_.clear();
}

// Puts into the proof every edge from `node` up to `meeting` not yet in it,
// and asks for the agreements that each one's step relied on.
void ProofForest::explainUpTo(Node node, Node meeting, std::vector<NodePair>& pending,
                              std::vector<std::size_t>& proof) {
  for (Node end = top(node); end != meeting; end = top(end)) {
    const Node parent = links_[end].parent;
    if (parent == kNoNode) throw std::logic_error("the meeting point is not above the cell");
    proof.push_back(links_[end].edge);
    addAgreements(log_[links_[end].edge], pending);
    const Node below = setOf(end);
    sets_.insert({below, setOf(parent)});
    end = parent;
  }
}

void ProofForest::addAgreements(const StepLog::Entry& step, std::vector<NodePair>& pending) {
  for (std::size_t c = lhs_.starts[step.dependency]; c < lhs_.starts[step.dependency + 1]; ++c) {
    const std::uint32_t column = lhs_.columns[c];
    const Symbol a = start_.cell(step.row, column);
    const Symbol b = start_.cell(step.otherRow, column);
    if (a != b) pending.emplace_back(existingNode(column, a), existingNode(column, b));
  }
}

void ChaseRecorder::step(const ChaseStep& step) {
  // A step neither kept whole nor passed on is logged from its fields alone, as the chase
  // wrote them: no copy of the step is made.
  if (!then_ && !forest_.keepsNext()) {
    forest_.logStep(step.dependency, step.row, step.otherRow, step.column);
    return;
  }
  const RecordedStep recorded{static_cast<std::uint32_t>(step.dependency),
                              static_cast<std::uint32_t>(step.row),
                              static_cast<std::uint32_t>(step.otherRow),
                              static_cast<std::uint32_t>(step.column),
                              step.replaced,
                              step.by,
                              static_cast<std::uint32_t>(step.cellsChanged)};
  const std::size_t position = forest_.add(recorded);
  if (then_) then_(position, recorded);
}

std::size_t ChaseRecorder::wholeSteps() const {
  if (then_) return SIZE_MAX;
  return forest_.keep_ - std::min(forest_.keep_, forest_.steps_.size());
}

void ChaseRecorder::places(std::span<const StepPlace> places) { forest_.logPlaces(places); }

ChaseRecord recordChase(const Tableau& start, const DependencyList& dependencies,
                        const AttributeList& attributes) {
  const NameIndex index(attributes);
  ProofForest forest(start, dependencies, attributes, index);
  ChaseRecorder recorder(forest);
  ChaseRecord record;
  record.chased = start;
  chaseToFixpoint(record.chased, dependencies, attributes, index, &recorder);
  record.steps = forest.steps();
  record.proofRow = firstDistinguishedRow(record.chased);
  record.lossless = record.proofRow < record.chased.rowCount();
  if (record.lossless) record.proofSteps = forest.explainRow(record.proofRow);
  return record;
}
