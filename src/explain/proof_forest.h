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
#include <utility>
#include <vector>

#include "core/chase.h"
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

/// The steps of a chase of `start` and the proof forest over them. `start`, the lists and
/// the index must outlive the forest.
class ProofForest {
 public:
  ProofForest(const Tableau& start, const DependencyList& dependencies,
              const AttributeList& attributes, const NameIndex& index);

  /// Records the next step and adds its edge; returns its position.
  std::size_t add(const RecordedStep& step);
  const std::vector<RecordedStep>& steps() const { return steps_; }

  /// The positions, ascending, of steps that alone make every cell of `row` 0. The row
  /// must be all 0 after the steps recorded.
  std::vector<std::size_t> explainRow(std::size_t row);

 private:
  using Node = std::uint32_t;
  using NodePair = std::pair<Node, Node>;
  static constexpr Node kNoNode = UINT32_MAX;

  // A starting class in one column's table.
  struct NodeEntry {
    Symbol symbol = 0;
    Node node = kNoNode;

    std::uint64_t hash() const { return mixBits(static_cast<std::uint32_t>(symbol)); }
    bool isEmpty() const { return node == kNoNode; }
  };

  Node nodeOf(std::uint32_t column, Symbol symbol);
  Node newNode();
  Node existingNode(std::uint32_t column, Symbol symbol);
  Node treeOf(Node node);
  Node setOf(Node node);
  Node top(Node node) { return highest_[setOf(node)]; }
  void makeRoot(Node node);
  void explainPair(Node a, Node b, std::vector<NodePair>& pending, std::vector<std::size_t>& proof);
  Node meetingTop(Node a, Node b);
  void explainUpTo(Node node, Node meeting, std::vector<NodePair>& pending,
                   std::vector<std::size_t>& proof);
  void addAgreements(const RecordedStep& step, std::vector<NodePair>& pending);

  const Tableau& start_;
  std::vector<std::vector<std::uint32_t>> lhsColumns_;  // by dependency, without repeats
  std::vector<RecordedStep> steps_;
  // The node of the symbol 0 in each column, or kNoNode: most steps have one, and it
  // needs no table.
  std::vector<Node> zeroNode_;
  // One table per column that a step touched for its other symbols, so that the steps of
  // one column, which the chase often takes together, look up a small table; by column,
  // its position or kNoNode.
  std::vector<LinearTable<NodeEntry>> nodes_;
  std::vector<std::uint32_t> tableOf_;
  // The proof forest: each node's parent and the step on the edge to it.
  std::vector<Node> parent_;
  std::vector<std::uint32_t> edge_;
  // The trees as a union-find with sizes, so that the smaller one is turned around.
  std::vector<Node> treeParent_;
  std::vector<std::uint32_t> treeSize_;
  // Built for each explanation: the edges already in the proof, as a union-find whose
  // sets are subtrees, and each set's node nearest the root.
  std::vector<Node> setParent_;
  std::vector<Node> highest_;
  // Marks of the walk towards the meeting point: the walk's number and its side.
  std::vector<std::uint32_t> mark_;
  std::vector<std::uint8_t> side_;
  std::uint32_t walk_ = 0;
};

/// Tells a forest of every step of a chase, and then `then`, when given, with the step's
/// position.
class ChaseRecorder : public ChaseObserver {
 public:
  using StepHandler = std::function<void(std::size_t position, const RecordedStep& step)>;
  explicit ChaseRecorder(ProofForest& forest, StepHandler then = {})
      : forest_(forest), then_(std::move(then)) {}
  void step(const ChaseStep& step) override;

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
