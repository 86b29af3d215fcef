// Practice mode: a student chases the starting tableau by hand. Each move
// names a dependency and two rows; it is allowed when the two rows agree on
// every column of the dependency's left side and differ in some column of
// its right side, and then, in each right-side column where they differ,
// the larger of their two symbols is replaced by the smaller throughout the
// column, as the tool's chase does (so a stays wherever it meets a b). Any
// order of allowed moves ends in the tool's final tableau. The tableau is
// held in full, so practice is for tableaux of at most kPracticeCells cells.
//
// The page keeps the list of moves and asks again with the whole list each
// time (writePracticeAnswer), so an undo is the list without its last move
// and nothing lives between calls.

#ifndef LOSSLESS_JOIN_EXPLAIN_PRACTICE_H_
#define LOSSLESS_JOIN_EXPLAIN_PRACTICE_H_

#include <cstddef>
#include <optional>
#include <ostream>
#include <vector>

#include "core/schema_types.h"
#include "core/tableau.h"
#include "explain/explained_schema.h"

/// Tableaux of at most this many cells (rows x columns) can be practised on.
constexpr std::size_t kPracticeCells = 2000;

/// One move: dependency `dependency` applied to rows `row` and `otherRow` (all 0-based).
struct PracticeMove {
  std::size_t dependency = 0;
  std::size_t row = 0;
  std::size_t otherRow = 0;
};

enum class MoveOutcome {
  kApplied,
  kNoSuchDependency,
  kNoSuchRow,
  kSameRow,
  kLeftSidesDiffer,  // the rows differ in a column of the left side
  kNothingToChange,  // the rows agree on every column of the right side already
};

/// One column changed by a move: every cell that held `replaced` now holds `by`.
struct ColumnChange {
  std::size_t column = 0;
  Symbol replaced = 0;
  Symbol by = 0;
  std::size_t cells = 0;
};

struct MoveResult {
  MoveOutcome outcome = MoveOutcome::kApplied;
  std::size_t column = 0;             // kLeftSidesDiffer: the first lhs column where they differ
  std::vector<ColumnChange> changes;  // kApplied: in ascending column order
};

/// The tableau of one practice session, dense, row by row.
class PracticeChase {
 public:
  /// The starting tableau of `decomposition` over `attributes`, whose names the dependencies
  /// use; at most kPracticeCells cells.
  PracticeChase(const Decomposition& decomposition, const DependencyList& dependencies,
                const AttributeList& attributes);

  /// Checks `move`; when it is allowed, applies it.
  MoveResult apply(const PracticeMove& move);
  /// An allowed move (the first dependency, then the first pair of rows), or none when the
  /// tableau is chased.
  std::optional<PracticeMove> allowedMove() const;
  /// The first row that holds only a (the distinguished symbol), or rowCount().
  std::size_t distinguishedRow() const;

  std::size_t rowCount() const { return rows_; }
  std::size_t columnCount() const { return columns_; }
  Symbol cell(std::size_t row, std::size_t column) const { return cells_[row * columns_ + column]; }
  /// The columns of each dependency's left and right side, in the order written.
  const std::vector<std::size_t>& lhsColumns(std::size_t d) const { return lhs_[d]; }
  const std::vector<std::size_t>& rhsColumns(std::size_t d) const { return rhs_[d]; }

 private:
  // The first column of `side` where rows `a` and `b` differ, or columns_.
  std::size_t firstDifference(const std::vector<std::size_t>& side, std::size_t a,
                              std::size_t b) const;

  std::size_t rows_;
  std::size_t columns_;
  std::vector<Symbol> cells_;
  std::vector<std::vector<std::size_t>> lhs_;  // one per dependency
  std::vector<std::vector<std::size_t>> rhs_;
};

/// What the page asks besides replaying its moves.
enum class PracticeRequest {
  kMoves,        // the tableau after the moves; the last move's result
  kDone,         // and whether no move is left, else one that is
  kSayLossless,  // and, once none is left, whether "lossless" is right
  kSayLossy,     // the same for "lossy"
};

/// Replays `moves` on the starting tableau of `schema` (a refused move is left out) and writes
/// the page's answer to `request` as one JSON object: the tableau, the last move's result and
/// its sentence, and what `request` asks. A tableau of more than kPracticeCells cells gives
/// {"practice": false, "text": ...}.
void writePracticeAnswer(std::ostream& out, const ExplainedSchema& schema,
                         const std::vector<PracticeMove>& moves, PracticeRequest request);

#endif  // LOSSLESS_JOIN_EXPLAIN_PRACTICE_H_
