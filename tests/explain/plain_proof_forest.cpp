// The plain proof forest: see plain_proof_forest.h.

#include "plain_proof_forest.h"

#include <algorithm>
#include <stdexcept>

#include "core/chase.h"

namespace plain {

// Flattens the left-hand sides into one array: the columns of dependency d are lhsColumns_ from
// lhsStarts_[d] up to, not including, lhsStarts_[d + 1]. Sides of two columns and one give the
// starts 0, 2, 3; the leading 0 and the extra last entry let every dependency be read the same
// way.
ProofForest::ProofForest(const Tableau& start, const DependencyList& dependencies,
                         const AttributeList& attributes, const NameIndex& index)
    : start_(start), zeroNode_(start.columnCount(), kNoNode), nodes_(start) {
  lhsStarts_.reserve(dependencies.size() + 1);
  lhsStarts_.push_back(0);
  for (const FunctionalDependency& dependency : dependencies) {
    std::vector<std::uint32_t> columns;
    for (const AttributeName& name : dependency.lhs) {
      const std::size_t column = index.first(name);
      // A name without a column is left out, so that no cell outside the tableau is looked up for
      // it later.
      if (column < attributes.size()) columns.push_back(static_cast<std::uint32_t>(column));
    }
    // Sorted only so that `unique` finds repeats: an attribute written twice on a side would
    // otherwise ask for the same agreement twice.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    lhsColumns_.insert(lhsColumns_.end(), columns.begin(), columns.end());
    lhsStarts_.push_back(lhsColumns_.size());
  }
}

StartClassNodes::StartClassNodes(const Tableau& start)
    : start_(start), columns_(static_cast<std::uint32_t>(start.columnCount())) {}

// At the first class added: a forest that records no step looks at no cell.
void StartClassNodes::prepare() {
  // Looks for a stored cell that holds neither the distinguished symbol nor its own row's. Without
  // one, a symbol tells its row and the nodes can be kept in a table per row; a single exception
  // switches to a table per column, and ends both loops.
  for (std::uint32_t k = 0; k < start_.columnCount() && byRow_; ++k) {
    for (const StoredCell& cell : start_.storedCells(k)) {
      if (cell.symbol != kDistinguishedSymbol && cell.symbol != Tableau::rowSymbol(cell.row)) {
        byRow_ = false;
        break;
      }
    }
  }
  tableOf_.assign(byRow_ ? start_.rowCount() : start_.columnCount(), kNoNode);
  prepared_ = true;
}

// The distinguished symbol must not come here, as its nodes are in zeroNode_. By row, symbol 3 in
// column 5 has owner 2 and item 5; by column, owner 5 and item 3.
StartClassNodes::Key StartClassNodes::keyOf(std::uint32_t column, Symbol symbol) const {
  if (byRow_) return {static_cast<std::uint32_t>(symbol) - 1, column};
  return {column, static_cast<std::uint32_t>(symbol)};
}

StartClassNodes::Node StartClassNodes::find(std::uint32_t column, Symbol symbol) const {
  // Before the first class is added tableOf_ is still empty, so it must not be indexed.
  if (!prepared_) return kNoNode;
  const Key key = keyOf(column, symbol);
  const std::uint32_t table = tableOf_[key.owner];
  if (table == kNoNode) return kNoNode;
  if (!arrays_[table].empty()) return arrays_[table][key.item];
  const Entry* found =
      tables_[table].find(mixBits(key.item), [&key](const Entry& e) { return e.item == key.item; });
  return found != nullptr ? found->node : kNoNode;
}

// Returns the node already there, or kNoNode after storing `fresh` for this class. In the second
// case the caller has to create the node with exactly that number.
StartClassNodes::Node StartClassNodes::findOrAdd(std::uint32_t column, Symbol symbol, Node fresh) {
  if (!prepared_) prepare();
  const Key key = keyOf(column, symbol);
  std::uint32_t& table = tableOf_[key.owner];
  if (table == kNoNode) {
    // tables_ and arrays_ grow together, so one number indexes both. The references into them are
    // taken only after this, because growing may move the elements.
    table = static_cast<std::uint32_t>(tables_.size());
    tables_.emplace_back();
    arrays_.emplace_back();
  }
  std::vector<Node>& array = arrays_[table];
  if (!array.empty()) {
    if (array[key.item] != kNoNode) return array[key.item];
    array[key.item] = fresh;
    return kNoNode;
  }
  LinearTable<Entry>& entries = tables_[table];
  const Entry* found = entries.findOrInsert(
      mixBits(key.item), [&key](const Entry& e) { return e.item == key.item; }, {key.item, fresh});
  if (found != nullptr) return found->node;
  // A row with many nodes moves from the hash table to an array with one slot per column: with 40
  // columns, at the 11th entry. A non-empty array is the sign that the move was made, which is why
  // the lookups test it first. By column the items are symbols, which `columns_` does not bound,
  // so those tables stay as they are.
  if (byRow_ && entries.size() > columns_ / 4) {
    array.assign(columns_, kNoNode);
    entries.forEach([&array](const Entry& e) { array[e.item] = e.node; });
    entries = LinearTable<Entry>();
  }
  return kNoNode;
}

ProofForest::Node ProofForest::nodeOf(std::uint32_t column, Symbol symbol) {
  if (symbol == kDistinguishedSymbol) {
    if (zeroNode_[column] == kNoNode) zeroNode_[column] = newNode();
    return zeroNode_[column];
  }
  // links_.size() is the number that newNode gives next, so no node may be created between the two
  // calls.
  const Node found = nodes_.findOrAdd(column, symbol, static_cast<Node>(links_.size()));
  return found != kNoNode ? found : newNode();
}

ProofForest::Node ProofForest::newNode() {
  const auto node = static_cast<Node>(links_.size());
  // A new node is the root of a tree of its own: no parent, and a tree size of 1.
  links_.push_back(NodeLinks{kNoNode, 0, {node}, {1}});
  return node;
}

// Used while proving, when no node may be added: a class without a node was joined by no step, so
// there is nothing to explain it with.
ProofForest::Node ProofForest::existingNode(std::uint32_t column, Symbol symbol) {
  if (symbol == kDistinguishedSymbol) {
    if (zeroNode_[column] == kNoNode) throw std::logic_error("no step reached this cell");
    return zeroNode_[column];
  }
  const Node found = nodes_.find(column, symbol);
  if (found == kNoNode) throw std::logic_error("no step reached this cell");
  return found;
}

// Finds the tree's root and shortens the way by pointing nodes at their grandparents. This touches
// treeParent only; `parent` holds the proof's edges, one per step, and must not be shortened.
ProofForest::Node ProofForest::treeOf(Node node) {
  while (links_[node].treeParent != node) {
    links_[node].treeParent = links_[links_[node].treeParent].treeParent;
    node = links_[node].treeParent;
  }
  return node;
}

ProofForest::Node ProofForest::setOf(Node node) {
  while (links_[node].setParent != node) {
    links_[node].setParent = links_[links_[node].setParent].setParent;
    node = links_[node].setParent;
  }
  return node;
}

// Reverses the path from `node` to its root, edge labels with it.
void ProofForest::makeRoot(Node node) {
  // An edge's label is kept at its child, so it moves to the other end when the edge turns. With n
  // below p by edge 1 and p below r by edge 2, p ends up below n by edge 1 and r below p by edge
  // 2; n has no parent left.
  Node previous = kNoNode;
  std::uint32_t previousEdge = 0;
  while (node != kNoNode) {
    const Node next = links_[node].parent;
    const std::uint32_t edge = links_[node].edge;
    links_[node].parent = previous;
    links_[node].edge = previousEdge;
    previous = node;
    previousEdge = edge;
    node = next;
  }
}

std::size_t ProofForest::add(const RecordedStep& step) {
  if (explained_) throw std::logic_error("a step after a proof");
  const std::size_t position = agreements_.size();
  agreements_.push_back(Agreement{step.dependency, step.row, step.otherRow});
  // Nodes stand for the symbols of the start tableau, not for what the cells hold by now; the
  // trees carry the changes since.
  Node a = nodeOf(step.column, start_.cell(step.row, step.column));
  Node b = nodeOf(step.column, start_.cell(step.otherRow, step.column));
  Node treeA = treeOf(a);
  Node treeB = treeOf(b);
  // The chase joins two classes only, and its classes are the trees.
  if (treeA == treeB) throw std::logic_error("a step within one class");
  // The smaller tree is the one turned round and hung below the other. A node changes trees only
  // when its tree at least doubles, which bounds the turning over the whole chase.
  if (links_[treeA].treeSize > links_[treeB].treeSize) {
    std::swap(a, b);
    std::swap(treeA, treeB);
  }
  // `a` must be a root before it gets a parent, or its old edge upwards would be overwritten and a
  // step lost.
  makeRoot(a);
  links_[a].parent = b;
  links_[a].edge = static_cast<std::uint32_t>(position);
  // The roots are joined here, not `a` and `b`: treeA and treeB are the roots for treeOf, which
  // makeRoot leaves alone.
  links_[treeA].treeParent = treeB;
  links_[treeB].treeSize += links_[treeA].treeSize;
  return position;
}

// Returns the positions, in chase order, of steps that together make every cell of `row`
// distinguished. It works through a list of pairs to be shown equal; explaining one pair may add
// those its steps relied on. From here on `add` refuses further steps.
std::vector<std::size_t> ProofForest::explainRow(std::size_t row) {
  // Nothing is in the proof yet: every node is a set of its own.
  const std::size_t nodes = links_.size();
  for (std::size_t n = 0; n < nodes; ++n) {
    links_[n].setParent = static_cast<Node>(n);
    links_[n].highest = static_cast<Node>(n);
  }
  explained_ = true;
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
  // Edges were found in the order of the walks; positions count up as steps are added, so sorting
  // restores the order of the chase.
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
  // A new number makes all marks of earlier walks stale without clearing mark_. It is raised
  // before use because 0 is what unmarked nodes hold.
  ++walk_;
  Node ends[2] = {top(a), top(b)};
  bool atRoot[2] = {false, false};
  for (int side = 0;; side ^= 1) {
    if (atRoot[side]) {
      if (atRoot[side ^ 1]) throw std::logic_error("two cells in different classes");
      continue;
    }
    const Node end = ends[side];
    // Only a mark from the other side is a meeting. When both walks start at the same top, the
    // first turn marks it and the second returns it.
    if (mark_[end] == walk_ && side_[end] != side) return end;
    mark_[end] = walk_;
    side_[end] = static_cast<std::uint8_t>(side);
    if (links_[end].parent == kNoNode) {
      // The root stays marked, so the other walk can still meet it; only when both have run out is
      // there no common ancestor.
      atRoot[side] = true;
    } else {
      ends[side] = top(links_[end].parent);
    }
  }
}

// Puts into the proof every edge from `node` up to `meeting` not yet in it,
// and asks for the agreements that each one's step relied on.
void ProofForest::explainUpTo(Node node, Node meeting, std::vector<NodePair>& pending,
                              std::vector<std::size_t>& proof) {
  for (Node end = top(node); end != meeting; end = top(end)) {
    const Node parent = links_[end].parent;
    if (parent == kNoNode) throw std::logic_error("the meeting point is not above the cell");
    proof.push_back(links_[end].edge);
    addAgreements(agreements_[links_[end].edge], pending);
    // The lower set is hung below the upper one, whose root keeps its `highest`, so that needs no
    // update. Later walks skip the edge, so each step enters the proof once and the list of pairs
    // runs out.
    links_[setOf(end)].setParent = setOf(parent);
    end = parent;
  }
}

// A step needed its two rows to agree on the whole left-hand side. Columns where they agreed from
// the start need no proof; for each of the others, the pair of start symbols is asked for.
void ProofForest::addAgreements(const Agreement& step, std::vector<NodePair>& pending) {
  for (std::size_t c = lhsStarts_[step.dependency]; c < lhsStarts_[step.dependency + 1]; ++c) {
    const std::uint32_t column = lhsColumns_[c];
    const Symbol a = start_.cell(step.row, column);
    const Symbol b = start_.cell(step.otherRow, column);
    if (a != b) pending.emplace_back(existingNode(column, a), existingNode(column, b));
  }
}

}  // namespace plain

std::vector<RecordedStep> chaseSteps(const Tableau& start, const DependencyList& dependencies,
                                     const AttributeList& attributes, const NameIndex& index) {
  // Outside the namespace `plain`, this is the other ProofForest and not the class defined above.
  ProofForest forest(start, dependencies, attributes, index);
  ChaseRecorder recorder(forest);
  // The chase runs for its effect on the recorder, which passes the steps to `forest`; the steps
  // are therefore read only after it.
  FinishedChase chase(start, dependencies, attributes, index, &recorder);
  return forest.steps();
}
