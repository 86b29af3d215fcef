// The driver: builds the starting tableau as the tool does and tells the
// writer the schema and the start, chases as the options say, then gives the
// writer the steps, the final tableau and the verdict with its proof.

#include "explain/explain.h"

#include <optional>

#include "core/name_index.h"
#include "explain/column_schema.h"
#include "explain/counterexample.h"
#include "explain/explained_chase.h"
#include "explain/input_notes.h"
#include "explain/layout.h"
#include "explain/pass_chase.h"
#include "explain/preservation.h"
#include "explain/two_components.h"
#include "explain/views.h"
#include "explain/writers.h"

namespace {

// The final tableau's view; with the tableaux after each step, each changed cell names the
// step that last changed it.
TableauView finalView(const Tableau& start, const ExplainedChase& chase,
                      const TableauLayout& layout, const ExplainOptions& options) {
  const std::size_t distinguished = chase.lossless ? chase.proofRow : start.rowCount();
  TableauView view = chase.fixpoint ? chasedView(start, *chase.fixpoint, layout, distinguished)
                                    : chasedView(start, chase.chased, layout, distinguished);
  if (options.tableaux == TableauxShown::kEach && view.complete) {
    StepReplay replay(start);
    const std::vector<RecordedStep>& steps = chase.steps();
    for (std::size_t s = 0; s < steps.size(); ++s) replay.apply(s, steps[s]);
    replay.markLastSteps(view, layout);
  }
  return view;
}

Verdict verdictOf(const Tableau& start, const ExplainedChase& chase,
                  const ExplainOptions& options) {
  Verdict verdict;
  verdict.lossless = chase.lossless;
  verdict.rows = start.rowCount();
  verdict.proofRow = chase.proofRow;
  verdict.proofSteps = chase.proofSteps;
  verdict.stepCount = chase.stepCount;
  verdict.maxSteps = options.maxSteps;
  verdict.stopped = chase.stopped;
  verdict.allZeroRows = chase.allZeroRows;
  verdict.candidatesTried = chase.candidatesTried;
  return verdict;
}

// The analyses beside the verdict. A lossy chase kept at its fixpoint builds its chased
// tableau here, after the chase's own structures have served the views; a lossless one needs
// none (every column is covered, so the notes do not look at it).
void writeAnalyses(ExplanationWriter& writer, const ExplainedSchema& schema, const Tableau& start,
                   const NameIndex& index, const ExplainedChase& chase,
                   const TableauView& chasedShown) {
  const ColumnSchema columns =
      columnSchemaOf(start, schema.dependencies, schema.attributes, index);
  std::optional<Tableau> built;
  const Tableau* chased = &chase.chased;
  if (chase.fixpoint) {
    if (!chase.lossless) built.emplace(chase.fixpoint->tableau());
    chased = built ? &*built : &start;
  }
  if (chase.lossless) {
    writer.counterexample(nullptr, columns, chasedShown);
  } else {
    const Counterexample counterexample = counterexampleOf(*chased, columns);
    writer.counterexample(&counterexample, columns, chasedShown);
  }
  const std::optional<TwoComponentTest> two = twoComponentTest(columns);
  writer.twoComponents(two ? &*two : nullptr);
  writer.preservation(dependencyPreservation(columns));
  writer.notes(inputNotes(schema, columns, *chased));
}

}  // namespace

std::unique_ptr<ExplanationWriter> explanationWriter(std::ostream& out,
                                                     const ExplainedSchema& schema,
                                                     const TableauLayout& layout,
                                                     const ExplainOptions& options) {
  if (options.latex == LatexForm::kNone && options.json) {
    return jsonWriter(out, schema, layout, options);
  }
  return proseWriter(out, schema, layout, options);
}

void writeExplanation(std::ostream& out, const ExplainedSchema& schema,
                      const ExplainOptions& options) {
  const NameIndex index(schema.attributes);
  const Tableau start = buildInitialTableau(schema.decomposition, schema.attributes, index);
  const TableauLayout layout(schema, start, index, options.columns, options.notation);
  const std::unique_ptr<ExplanationWriter> writer = explanationWriter(out, schema, layout, options);
  writer->schema();
  writer->startTableau(startView(start, layout));

  const bool tableauEach = options.tableaux == TableauxShown::kEach;
  const bool fits = shownInFull(start.rowCount(), start.columnCount());
  // Without a proof to find, only the steps listed are kept (all of them for the tableau after
  // each step); a large chased tableau is read off the chase, as built it would take more.
  const ChaseOptions chaseOptions{.order = options.order,
                                  .stop = options.stop,
                                  .passBudget = kPassWorkBudget,
                                  .keepSteps = tableauEach ? SIZE_MAX : options.maxSteps,
                                  .keepFixpoint = !fits};
  const ExplainedChase chase =
      explainChase(start, schema.dependencies, schema.attributes, index, chaseOptions);
  const StepsView steps{.steps = chase.steps(),
                        .count = chase.stepCount,
                        .maxSteps = options.maxSteps,
                        .order = chase.order,
                        .passesRefused = chase.passesRefused,
                        .passStarts = chase.passStarts,
                        .stopAsked = options.stop == StopRule::kFirstRow,
                        .stopped = chase.stopped,
                        .stopRow = chase.proofRow,
                        .proof = chase.proofSteps,
                        .tableauEach = tableauEach,
                        .start = tableauEach && fits ? &start : nullptr};
  writer->steps(steps);
  const TableauView chasedShown = finalView(start, chase, layout, options);
  writer->finalTableau(chasedShown);
  writer->verdict(verdictOf(start, chase, options));
  writeAnalyses(*writer, schema, start, index, chase, chasedShown);
  writer->finish();
}
