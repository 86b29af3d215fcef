// The proof forest as it was first written, kept as the plain form that the
// explanation's forest is compared with: each step's edge added as the step
// comes, its classes found in tables by row or by symbol. The same proof,
// whatever the steps, is what the tests ask of the two.

#ifndef LOSSLESS_JOIN_TESTS_EXPLAIN_PLAIN_PROOF_FOREST_H_
#define LOSSLESS_JOIN_TESTS_EXPLAIN_PLAIN_PROOF_FOREST_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/large_array.h"
#include "core/linear_table.h"
#include "core/name_index.h"
#include "core/schema_types.h"
#include "core/tableau.h"
#include "explain/proof_forest.h"

namespace plain {

/// The forest's node of each starting class that a step touched, other than a column's 0.
/// Where every starting cell holds 0 or its row symbol, such a class is one cell, found
/// by its row: each row has a table of columns, since the chase takes the steps of one row
/// together, and a table that grew past a quarter of the columns gives way to an array by
/// column, which takes no more room. Otherwise each column has a table of symbols.
class StartClassNodes {
 public:
  using Node = std::uint32_t;
  static constexpr Node kNoNode = UINT32_MAX;

  /// `start` must outlive the nodes.
  explicit StartClassNodes(const Tableau& start);

  /// The node of the class of `symbol` (not 0) in `column`, or kNoNode.
  Node find(std::uint32_t column, Symbol symbol) const;
  /// The same; when there is none, `fresh` becomes its node and the result is kNoNode.
  Node findOrAdd(std::uint32_t column, Symbol symbol, Node fresh);

 private:
  struct Entry {
    std::uint32_t item = 0;
    Node node = kNoNode;

    std::uint64_t hash() const { return mixBits(item); }
    bool isEmpty() const { return node == kNoNode; }
  };
  // Which table holds a class, and its item there.
  struct Key {
    std::uint32_t owner;
    std::uint32_t item;
  };
  Key keyOf(std::uint32_t column, Symbol symbol) const;
  void prepare();

  const Tableau& start_;
  bool prepared_ = false;               // the tables below are made
  bool byRow_ = true;                   // every starting cell holds 0 or its row symbol
  std::uint32_t columns_;               // the width of an array by column
  std::vector<std::uint32_t> tableOf_;  // by row or by column: a table's position, or kNoNode
  std::vector<LinearTable<Entry>> tables_;
  std::vector<std::vector<Node>> arrays_;  // by table: empty, or the nodes by column
};

/// The steps of a chase of `start` and the proof forest over them. `start`, the lists and
/// the index must outlive the forest.
class ProofForest {
 public:
  ProofForest(const Tableau& start, const DependencyList& dependencies,
              const AttributeList& attributes, const NameIndex& index);

  /// Records the next step and adds its edge; returns its position.
  std::size_t add(const RecordedStep& step);
  /// The steps recorded.
  std::size_t stepCount() const { return agreements_.size(); }

  /// The positions, ascending, of steps that alone make every cell of `row` 0. The row
  /// must be all 0 after the steps recorded. It ends the recording: add throws afterwards.
  std::vector<std::size_t> explainRow(std::size_t row);

 private:
  using Node = std::uint32_t;
  using NodePair = std::pair<Node, Node>;
  static constexpr Node kNoNode = UINT32_MAX;

  // What a proof needs of a step: the rows that agreed on the dependency's lhs.
  struct Agreement {
    std::uint32_t dependency;
    std::uint32_t row;
    std::uint32_t otherRow;
  };

  Node nodeOf(std::uint32_t column, Symbol symbol);
  Node newNode();
  Node existingNode(std::uint32_t column, Symbol symbol);
  Node treeOf(Node node);
  Node setOf(Node node);
  Node top(Node node) { return links_[setOf(node)].highest; }
  void makeRoot(Node node);
  void explainPair(Node a, Node b, std::vector<NodePair>& pending, std::vector<std::size_t>& proof);
  Node meetingTop(Node a, Node b);
  void explainUpTo(Node node, Node meeting, std::vector<NodePair>& pending,
                   std::vector<std::size_t>& proof);
  void addAgreements(const Agreement& step, std::vector<NodePair>& pending);

  const Tableau& start_;
  // By dependency, without repeats: lhsColumns_[lhsStarts_[d] .. lhsStarts_[d + 1]).
  std::vector<std::uint32_t> lhsColumns_;
  std::vector<std::size_t> lhsStarts_;
  LargeArray<Agreement> agreements_;  // by step
  // The node of the symbol 0 in each column, or kNoNode: most steps have one, and it
  // needs no table.
  std::vector<Node> zeroNode_;
  StartClassNodes nodes_;  // of the classes other than 0
  // By node, side by side, as a step reads them together: its parent in the proof forest
  // and the step on the edge to it; while steps are recorded, its parent in the trees as a
  // union-find with sizes, so that the smaller tree is turned around, and its tree's size
  // when it is the root there. Once a proof is asked for, the trees are done with, and the
  // same room holds the edges already in the proof, as a union-find whose sets are
  // subtrees, and each set's node nearest the root.
  struct NodeLinks {
    Node parent;
    std::uint32_t edge;
    union {
      Node treeParent;
      Node setParent;
    };
    union {
      std::uint32_t treeSize;
      Node highest;
    };
  };
  LargeArray<NodeLinks> links_;
  bool explained_ = false;  // a proof was asked for: the trees are gone
  // Marks of the walk towards the meeting point: the walk's number and its side.
  std::vector<std::uint32_t> mark_;
  std::vector<std::uint8_t> side_;
  std::uint32_t walk_ = 0;
};

}  // namespace plain

/// The steps of the tool's chase of `start`, in the order that an observer is told them: what
/// both forests are fed.
std::vector<RecordedStep> chaseSteps(const Tableau& start, const DependencyList& dependencies,
                                     const AttributeList& attributes, const NameIndex& index);

#endif  // LOSSLESS_JOIN_TESTS_EXPLAIN_PLAIN_PROOF_FOREST_H_
