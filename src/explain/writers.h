// The forms of an explanation behind one interface. The driver in
// explain.cpp chases, then tells a writer each section in output order, each
// as a view that holds what is shown and nothing to compute: tableaux cut to
// what is shown and in the columns' display order, the steps with their
// passes, proof marks and stop.
//
// Sections, in order: schema, startTableau, steps, finalTableau, verdict,
// then the analyses beside the verdict, which never change it
// (counterexample, twoComponents, preservation, notes), then finish. The
// analyses are given as their modules compute them, in tableau columns; the
// writers place the columns through the layout. To add one: a view struct here, a method on
// ExplanationWriter, its text in the prose writer (prose_writer.cpp: Markdown and LaTeX share it
// through ProseForm) and its members in the JSON writer, and a call in writeExplanation.

#ifndef LOSSLESS_JOIN_EXPLAIN_WRITERS_H_
#define LOSSLESS_JOIN_EXPLAIN_WRITERS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "core/tableau.h"
#include "explain/counterexample.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "explain/input_notes.h"
#include "explain/layout.h"
#include "explain/preservation.h"
#include "explain/proof_forest.h"
#include "explain/two_components.h"

/// One row as shown; positions are places in the display order of the columns.
struct RowView {
  std::size_t row = 0;
  std::vector<Symbol> cells;                              // a full tableau, by position
  std::vector<std::pair<std::uint32_t, Symbol>> entries;  // a partial one: (position, symbol)
  Symbol others = 0;                                      // a partial one: every other cell
  std::vector<std::uint32_t> changed;                     // positions of changed cells, ascending
  std::vector<std::size_t> changedAt;  // when known, with `changed`: the step that last changed it
  std::size_t changedCells = 0;
};

struct TableauView {
  bool complete = true;
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<RowView> shown;
  std::size_t changedRows = 0;  // rows with a changed cell, shown or not
};

/// The steps taken and how to list them.
struct StepsView {
  const std::vector<RecordedStep>& steps;      // the steps taken, in order: at least the listed
  std::size_t count = 0;                       // the steps taken
  std::size_t maxSteps = SIZE_MAX;             // the first min(maxSteps, steps) are listed
  StepOrder order = StepOrder::kFast;          // the order of the steps
  bool passesRefused = false;                  // passes were asked for; the input is too large
  const std::vector<std::size_t>& passStarts;  // passes: each pass's first step
  bool stopAsked = false;                      // --stop first-row
  bool stopped = false;                        // the first-row stop ended the chase
  std::size_t stopRow = 0;                     // then: the row proved
  const std::vector<std::size_t>& proof;       // the proof's steps, ascending; empty when lossy
  bool tableauEach = false;                    // the tableau after each step was asked for
  const Tableau* start = nullptr;              // when it is shown: the starting tableau, in full

  std::size_t shown() const { return std::min(maxSteps, count); }
  /// The pass that changed nothing, from 1, or 0 when the chase was not in passes or stopped.
  std::size_t quietPass() const {
    return order == StepOrder::kPasses && !stopped ? passStarts.size() : 0;
  }
};

struct Verdict {
  bool lossless = false;
  std::size_t rows = 0;
  std::size_t proofRow = 0;
  std::vector<std::size_t> proofSteps;  // positions, ascending
  std::size_t stepCount = 0;
  std::size_t maxSteps = SIZE_MAX;
  bool stopped = false;
  std::size_t allZeroRows = 0;      // at a stop: the rows all a
  std::size_t candidatesTried = 0;  // at a stop: the rows whose proofs were compared
};

/// What a writer is told, in this order; each call writes its section.
class ExplanationWriter {
 public:
  virtual ~ExplanationWriter() = default;
  /// The title and the schema as read.
  virtual void schema() = 0;
  virtual void startTableau(const TableauView& start) = 0;
  virtual void steps(const StepsView& steps) = 0;
  virtual void finalTableau(const TableauView& chased) = 0;
  virtual void verdict(const Verdict& verdict) = 0;
  /// The counterexample of a lossy verdict (null when lossless) of the schema `columns`;
  /// `chased` is the final tableau as shown, which is r when the counterexample is complete.
  virtual void counterexample(const Counterexample* counterexample, const ColumnSchema& columns,
                              const TableauView& chased) = 0;
  /// The two-component test; null when the decomposition has another count of components.
  virtual void twoComponents(const TwoComponentTest* test) = 0;
  virtual void preservation(const Preservation& preservation) = 0;
  virtual void notes(const InputNotes& notes) = 0;
  virtual void finish() = 0;
};

/// The writer of the form that `options` ask for. The schema and the layout must outlive it.
std::unique_ptr<ExplanationWriter> explanationWriter(std::ostream& out,
                                                     const ExplainedSchema& schema,
                                                     const TableauLayout& layout,
                                                     const ExplainOptions& options);

std::unique_ptr<ExplanationWriter> jsonWriter(std::ostream& out, const ExplainedSchema& schema,
                                              const TableauLayout& layout,
                                              const ExplainOptions& options);
/// Markdown, or LaTeX when options.latex is set.
std::unique_ptr<ExplanationWriter> proseWriter(std::ostream& out, const ExplainedSchema& schema,
                                               const TableauLayout& layout,
                                               const ExplainOptions& options);

#endif  // LOSSLESS_JOIN_EXPLAIN_WRITERS_H_
