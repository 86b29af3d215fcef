// The views that the writers get: tableaux cut to what is shown, in the
// columns' display order, and the walk over the listed steps with what each
// form marks at a step (the pass it begins, its place in the proof, the
// tableau after it). A tableau of more than kFullTableauCells cells is shown
// by its size and the rows that matter, so that the output never grows with
// rows x columns; the tableau after each step is shown only for tableaux
// shown in full, replayed on a plain matrix of at most that many cells (the
// limits are in explain.h).

#ifndef LOSSLESS_JOIN_EXPLAIN_VIEWS_H_
#define LOSSLESS_JOIN_EXPLAIN_VIEWS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/chase.h"
#include "core/tableau.h"
#include "explain/explain.h"
#include "explain/layout.h"
#include "explain/writers.h"

/// True when a tableau of this shape is shown in full.
bool shownInFull(std::size_t rows, std::size_t columns);

/// The starting tableau: in full, or by its size alone, as no row matters yet.
TableauView startView(const Tableau& start, const TableauLayout& layout);
/// The chased tableau, its changed cells marked: in full, or by the all-a row
/// `distinguishedRow` (the row count for none) and the first changed rows, each by its cells
/// that differ from the rest of it.
TableauView chasedView(const Tableau& start, const Tableau& chased, const TableauLayout& layout,
                       std::size_t distinguishedRow);
/// The same, read off a chase kept at its fixpoint without building the chased tableau. With
/// `aCounts` and a view in part, the `a` cells of each row of the chased tableau are counted
/// into it too (one count per row).
TableauView chasedView(const Tableau& start, FinishedChase& chased, const TableauLayout& layout,
                       std::size_t distinguishedRow, std::vector<std::size_t>* aCounts = nullptr);

/// A tableau shown in full, replayed step by step on a plain matrix.
class StepReplay {
 public:
  explicit StepReplay(const Tableau& start);
  /// Takes the step at `position`: the larger of its two symbols becomes the smaller.
  void apply(std::size_t position, const RecordedStep& step);
  /// The tableau now, the cells that the last step changed marked.
  TableauView view(const TableauLayout& layout) const;
  /// Gives each changed cell of `view` (a full view of the tableau now) the step that last
  /// changed it.
  void markLastSteps(TableauView& view, const TableauLayout& layout) const;

 private:
  std::size_t rows_;
  std::size_t columns_;
  std::vector<Symbol> cells_;          // row by row, in tableau columns
  std::vector<std::size_t> lastStep_;  // with cells_: the step that last changed it
  std::vector<std::size_t> changed_;   // cells that the last step changed
};

/// The listed steps in order, with what a writer marks at each.
class StepWalk {
 public:
  StepWalk(const StepsView& steps, const TableauLayout& layout);

  /// Moves to the next listed step; false after the last.
  bool next();
  std::size_t position() const { return position_; }
  const RecordedStep& step() const { return steps_.steps[position_]; }
  bool inProof() const { return inProof_; }
  /// The pass that begins with this step, from 1; 0 when none does.
  std::size_t passBegun() const { return passBegun_; }
  /// The pass of this step, from 1; 0 in the fast order.
  std::size_t pass() const { return steps_.order == StepOrder::kPasses ? nextPass_ : 0; }
  /// The tableau after this step, the cells it changed marked; null when not shown.
  const TableauView* after() const { return replay_.empty() ? nullptr : &after_; }

 private:
  const StepsView& steps_;
  const TableauLayout& layout_;
  std::size_t position_ = SIZE_MAX;  // before the first
  std::size_t proofIndex_ = 0;
  std::size_t nextPass_ = 0;
  bool inProof_ = false;
  std::size_t passBegun_ = 0;
  std::vector<StepReplay> replay_;  // one, when the tableaux after steps are shown
  TableauView after_;
};

#endif  // LOSSLESS_JOIN_EXPLAIN_VIEWS_H_
