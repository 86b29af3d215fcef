// The proof forest. Turning the smaller tree around on each step keeps the
// total work of the recording at n log n in the nodes; the explanation walks
// from both ends of a pair towards their meeting point, skipping edges
// already in the proof, so each proof edge is paid for once.

#include "explain/proof_forest.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

ProofForest::ProofForest(const Tableau& start, const DependencyList& dependencies,
                         const AttributeList& attributes, const NameIndex& index)
    : start_(start),
      zeroNode_(start.columnCount(), kNoNode),
      tableOf_(start.columnCount(), kNoNode) {
  lhsColumns_.reserve(dependencies.size());
  for (const FunctionalDependency& dependency : dependencies) {
    std::vector<std::uint32_t> columns;
    for (const AttributeName& name : dependency.lhs) {
      const std::size_t column = index.first(name);
      if (column < attributes.size()) columns.push_back(static_cast<std::uint32_t>(column));
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    lhsColumns_.push_back(std::move(columns));
  }
}

ProofForest::Node ProofForest::nodeOf(std::uint32_t column, Symbol symbol) {
  if (symbol == kDistinguishedSymbol) {
    if (zeroNode_[column] == kNoNode) zeroNode_[column] = newNode();
    return zeroNode_[column];
  }
  if (tableOf_[column] == kNoNode) {
    tableOf_[column] = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  const NodeEntry entry{symbol, static_cast<Node>(parent_.size())};
  const NodeEntry* found = nodes_[tableOf_[column]].findOrInsert(
      entry.hash(), [symbol](const NodeEntry& e) { return e.symbol == symbol; }, entry);
  return found != nullptr ? found->node : newNode();
}

ProofForest::Node ProofForest::newNode() {
  const auto node = static_cast<Node>(parent_.size());
  parent_.push_back(kNoNode);
  edge_.push_back(0);
  treeParent_.push_back(node);
  treeSize_.push_back(1);
  return node;
}

ProofForest::Node ProofForest::existingNode(std::uint32_t column, Symbol symbol) {
  if (symbol == kDistinguishedSymbol) {
    if (zeroNode_[column] == kNoNode) throw std::logic_error("no step reached this cell");
    return zeroNode_[column];
  }
  const NodeEntry probe{symbol, 0};
  const NodeEntry* found =
      tableOf_[column] == kNoNode
          ? nullptr
          : nodes_[tableOf_[column]].find(
                probe.hash(), [symbol](const NodeEntry& e) { return e.symbol == symbol; });
  if (found == nullptr) throw std::logic_error("no step reached this cell");
  return found->node;
}

ProofForest::Node ProofForest::treeOf(Node node) {
  while (treeParent_[node] != node) {
    treeParent_[node] = treeParent_[treeParent_[node]];
    node = treeParent_[node];
  }
  return node;
}

ProofForest::Node ProofForest::setOf(Node node) {
  while (setParent_[node] != node) {
    setParent_[node] = setParent_[setParent_[node]];
    node = setParent_[node];
  }
  return node;
}

// Reverses the path from `node` to its root, edge labels with it.
void ProofForest::makeRoot(Node node) {
  Node previous = kNoNode;
  std::uint32_t previousEdge = 0;
  while (node != kNoNode) {
    const Node next = parent_[node];
    const std::uint32_t edge = edge_[node];
    parent_[node] = previous;
    edge_[node] = previousEdge;
    previous = node;
    previousEdge = edge;
    node = next;
  }
}

std::size_t ProofForest::add(const RecordedStep& step) {
  const std::size_t position = steps_.size();
  steps_.push_back(step);
  Node a = nodeOf(step.column, start_.cell(step.row, step.column));
  Node b = nodeOf(step.column, start_.cell(step.otherRow, step.column));
  Node treeA = treeOf(a);
  Node treeB = treeOf(b);
  // The chase joins two classes only, and its classes are the trees.
  if (treeA == treeB) throw std::logic_error("a step within one class");
  if (treeSize_[treeA] > treeSize_[treeB]) {
    std::swap(a, b);
    std::swap(treeA, treeB);
  }
  makeRoot(a);
  parent_[a] = b;
  edge_[a] = static_cast<std::uint32_t>(position);
  treeParent_[treeA] = treeB;
  treeSize_[treeB] += treeSize_[treeA];
  return position;
}

std::vector<std::size_t> ProofForest::explainRow(std::size_t row) {
  // Nothing is in the proof yet: every node is a set of its own.
  const std::size_t nodes = parent_.size();
  setParent_.resize(nodes);
  std::iota(setParent_.begin(), setParent_.end(), Node{0});
  highest_ = setParent_;
  mark_.assign(nodes, 0);
  side_.assign(nodes, 0);
  walk_ = 0;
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
  ++walk_;
  Node ends[2] = {top(a), top(b)};
  bool atRoot[2] = {false, false};
  for (int side = 0;; side ^= 1) {
    if (atRoot[side]) {
      if (atRoot[side ^ 1]) throw std::logic_error("two cells in different classes");
      continue;
    }
    const Node end = ends[side];
    if (mark_[end] == walk_ && side_[end] != side) return end;
    mark_[end] = walk_;
    side_[end] = static_cast<std::uint8_t>(side);
    if (parent_[end] == kNoNode) {
      atRoot[side] = true;
    } else {
      ends[side] = top(parent_[end]);
    }
  }
}

// Puts into the proof every edge from `node` up to `meeting` not yet in it,
// and asks for the agreements that each one's step relied on.
void ProofForest::explainUpTo(Node node, Node meeting, std::vector<NodePair>& pending,
                              std::vector<std::size_t>& proof) {
  for (Node end = top(node); end != meeting; end = top(end)) {
    const Node parent = parent_[end];
    if (parent == kNoNode) throw std::logic_error("the meeting point is not above the cell");
    proof.push_back(edge_[end]);
    addAgreements(steps_[edge_[end]], pending);
    setParent_[setOf(end)] = setOf(parent);
    end = parent;
  }
}

void ProofForest::addAgreements(const RecordedStep& step, std::vector<NodePair>& pending) {
  for (const std::uint32_t column : lhsColumns_[step.dependency]) {
    const Symbol a = start_.cell(step.row, column);
    const Symbol b = start_.cell(step.otherRow, column);
    if (a != b) pending.emplace_back(existingNode(column, a), existingNode(column, b));
  }
}

void ChaseRecorder::step(const ChaseStep& step) {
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
