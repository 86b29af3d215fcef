// The tableau chase. Where two rows agree on every lhs column of a
// dependency, each rhs column has its larger symbol replaced by the smaller
// one throughout the column, until no dependency changes anything. Symbols
// only go down and a 0 is never replaced.
//
// The fixpoint does not depend on the order of the steps: the cells of each
// column end up in the least partition that keeps equal symbols together and
// puts two rows' rhs cells together whenever their lhs cells are together,
// and each cell holds the least starting symbol of its class. The chase
// reaches it with a worklist of agreeing pairs of rows: per column, classes
// of cells (union by size, with the least symbol kept as the class's label).
// Dependencies with one lhs (as a set of columns) are chased as one, with the
// union of their rhs. For an lhs of one column, rows agree when their cells
// share a class, and a merge of two classes brings one new pair. For a longer
// lhs, a table maps a row's lhs classes to a row with the same classes; a
// merge enters anew the rows of the smaller class that are in the table. Only
// cells that can agree with another row (stored ones) or that change take
// part, so the cost follows the input and the changed cells, not rows x
// columns. Groups that cannot feed one another are chased one after another
// (see dependency_groups.h), unless an observer is told of the steps.
//
// With two or more rows, a dependency name that the attribute list lacks
// ends the process: "error" on standard output and exit status -1.

#ifndef LOSSLESS_JOIN_CORE_CHASE_H_
#define LOSSLESS_JOIN_CORE_CHASE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/dependency_groups.h"
#include "core/name_index.h"
#include "core/schema_types.h"
#include "core/tableau.h"

/// One merge of two classes of cells in one column, as a textbook chase step: rows `row` and
/// `otherRow` agree on every lhs column of the dependency, so every cell of `column` that held
/// `replaced` (the larger of the two rows' symbols there) now holds `by` (the smaller).
struct ChaseStep {
  std::size_t dependency;  // position in the dependency list; its rhs holds `column`
  std::size_t row;         // the two rows that agree on the lhs, in no particular order
  std::size_t otherRow;
  std::size_t column;
  Symbol replaced;
  Symbol by;
  std::size_t cellsChanged;  // the cells of `column` that held `replaced`
};

/// A step without its symbols: where it was taken, which is all that a record of a long
/// chase keeps of most steps.
struct StepPlace {
  std::uint32_t dependency;
  std::uint32_t row;
  std::uint32_t otherRow;
  std::uint32_t column;
};

/// Told of every merge that the chase makes, in the order it makes them: the order of the
/// dependency list, as the explanation shows it. Without an observer the chase takes its
/// steps in another order where that is cheaper; the fixpoint is the same.
class ChaseObserver {
 public:
  virtual ~ChaseObserver() = default;
  /// Each of the first wholeSteps() steps, with its symbols.
  virtual void step(const ChaseStep& step) = 0;
  /// How many of the first steps come to step(); asked once, as the chase starts. Each later
  /// step comes to places() instead, without its symbols and a batch at a time, so that a
  /// chase of millions of steps pays neither a call nor the reads of the symbols per step.
  virtual std::size_t wholeSteps() const { return SIZE_MAX; }
  /// The next steps after those told so far, in their order; every step has been told when
  /// the chase returns. Called only for an observer that overrides wholeSteps().
  virtual void places(std::span<const StepPlace> places) { static_cast<void>(places); }
};

/// Brings `tableau` to the fixpoint of `dependencies`; the shape stays the same.
/// Not used by the tool itself, which has an index already: for tests and other callers.
void chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                     const AttributeList& attributes);
/// The same, with the columns found through `index`, an index of `attributes`; `observer`,
/// when given, is told of each step. Returns the number of steps, which does not depend on
/// their order: each step joins two classes, and the classes at the start and at the end,
/// and the cells that a step reaches, are those of the fixpoint.
std::size_t chaseToFixpoint(Tableau& tableau, const DependencyList& dependencies,
                            const AttributeList& attributes, const NameIndex& index,
                            ChaseObserver* observer = nullptr);

/// A chase brought to its fixpoint and kept, so that a large result can be read without
/// building the chased tableau: the explanation looks at a few rows of it. `start` and the
/// lists must outlive it.
class FinishedChase {
 public:
  /// Chases `start` as chaseToFixpoint does, columns through `index`, an index of
  /// `attributes`; `observer`, when given, is told of each step.
  FinishedChase(const Tableau& start, const DependencyList& dependencies,
                const AttributeList& attributes, const NameIndex& index,
                ChaseObserver* observer = nullptr);
  /// The same, with the dependencies' sides given by columns of `start`; `sides` need not
  /// outlive the constructor.
  FinishedChase(const Tableau& start, const DependencySides& sides,
                ChaseObserver* observer = nullptr);
  ~FinishedChase();
  FinishedChase(const FinishedChase&) = delete;
  FinishedChase& operator=(const FinishedChase&) = delete;

  /// The number of steps, as chaseToFixpoint returns it.
  std::size_t steps() const;
  /// The first row that holds only 0, or the row count (a row without cells counts).
  std::size_t firstDistinguishedRow();
  /// The chased tableau.
  Tableau tableau();
  /// Calls `visit(row, column, symbol)` for each cell that the chased tableau stores, column
  /// by column and in ascending row order within each, as its storedCells give them. It
  /// stores every cell that `start` stores.
  void forEachStoredCell(const std::function<void(std::uint32_t, std::uint32_t, Symbol)>& visit);
  /// The cells that the chased tableau stores in `column`, in ascending row order, into
  /// `cells` (emptied first): a column's worth at a time, for a reader of every cell.
  void storedCellsOf(std::uint32_t column, std::vector<StoredCell>& cells);
  /// How many cells the chased tableau stores in `column`.
  std::size_t storedCellCount(std::uint32_t column) const;
  /// Whether the chased tableau stores the cell; if so, `symbol` becomes what it holds.
  bool storedCell(std::uint32_t row, std::uint32_t column, Symbol& symbol);
  /// For each row, how many of its cells the chased tableau holds with another symbol than
  /// `start` into `changed`, and how many it holds as 0 into `zeros` when given: what a walk
  /// over every stored cell would count, without one (one count per row each).
  void countByRow(std::vector<std::uint32_t>& changed, std::vector<std::size_t>* zeros);

 private:
  struct Fixpoint;
  const Tableau& start_;
  std::unique_ptr<Fixpoint> fixpoint_;  // none when no step can be taken
};

/// The first row that holds only 0 once `start` is chased with `dependencies`, or the row
/// count when there is none (a row without cells counts): what the verdict asks, without
/// building the chased tableau. Columns through `index`, an index of `attributes`.
std::size_t firstDistinguishedRowAfterChase(const Tableau& start,
                                            const DependencyList& dependencies,
                                            const AttributeList& attributes,
                                            const NameIndex& index);
/// What a chase leaves once it is over, kept for a caller that ends the process soon after:
/// the chase of a large run is hundreds of thousands of blocks, which would otherwise be
/// freed one by one just before the system takes them back with the process at once.
/// Freed with this, if this is ever destroyed.
class ChaseRemains {
 public:
  ChaseRemains();
  ~ChaseRemains();
  ChaseRemains(const ChaseRemains&) = delete;
  ChaseRemains& operator=(const ChaseRemains&) = delete;

  struct Kept;
  std::unique_ptr<Kept> kept;
};

/// The same, with the dependencies' sides given by columns of `start`; the chase goes into
/// `remains`, when given, instead of being freed.
std::size_t firstDistinguishedRowAfterChase(const Tableau& start, const DependencySides& sides,
                                            ChaseRemains* remains = nullptr);

/// What a dependency name without a column does: prints "error" on standard output and ends
/// the process with exit status -1. The reference chase in tests/ ends the same way.
[[noreturn]] void exitWithUnknownNameError();

#endif  // LOSSLESS_JOIN_CORE_CHASE_H_
