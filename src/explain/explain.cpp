// The driver: builds the starting tableau as the tool does and tells the
// writer the schema and the start, chases as the options say, then gives the
// writer the steps, the final tableau and the verdict with its proof. Where
// there are threads, the schema section is written by one of its own while
// the chase runs: it reads only what neither side changes (the schema, the
// layout, the writer's own state) and nothing else is written until it ends.

#include "explain/explain.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define LJ_BACKGROUND_THREAD 1
#include <thread>
#endif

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
// step that last changed it. `aCounts`, when given, gets the chased tableau's `a` cells by
// row from the same walk over a chase kept at its fixpoint.
TableauView finalView(const Tableau& start, const ExplainedChase& chase,
                      const TableauLayout& layout, const ExplainOptions& options,
                      std::vector<std::size_t>* aCounts) {
  const std::size_t distinguished = chase.lossless ? chase.proofRow : start.rowCount();
  TableauView view = chase.fixpoint
                         ? chasedView(start, *chase.fixpoint, layout, distinguished, aCounts)
                         : chasedView(start, chase.chased, layout, distinguished);
  if (options.tableaux == TableauxShown::kEach && view.complete) {
    StepReplay replay(start);
    const std::vector<RecordedStep>& steps = chase.steps();
    for (std::size_t s = 0; s < steps.size(); ++s) replay.apply(s, steps[s]);
    replay.markLastSteps(view, layout);
  }
  return view;
}

// The steps as the writer lists them; `start`, when given, for the tableau after each step.
StepsView stepsViewOf(const ExplainedChase& chase, const ExplainOptions& options,
                      const Tableau* start) {
  return StepsView{.steps = chase.steps(),
                   .count = chase.stepCount,
                   .maxSteps = options.maxSteps,
                   .order = chase.order,
                   .passesRefused = chase.passesRefused,
                   .passStarts = chase.passStarts,
                   .stopAsked = options.stop == StopRule::kFirstRow,
                   .stopped = chase.stopped,
                   .stopRow = chase.proofRow,
                   .proof = chase.proofSteps,
                   .tableauEach = options.tableaux == TableauxShown::kEach,
                   .start = start};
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

// The work that each analysis of an input too large to show in full may take: this many
// units per item of the input, so that beside the chase they cost little.
constexpr std::uint64_t kWorkPerInputItem = 16;

std::uint64_t analysisBudget(const Tableau& start, const ColumnSchema& columns,
                             std::uint64_t whole) {
  if (shownInFull(start.rowCount(), start.columnCount())) return whole;
  std::uint64_t items = start.storedCellCount() + start.rowCount() + columns.columns();
  for (std::size_t d = 0; d < columns.dependencyCount(); ++d) {
    items += columns.lhs(d).size() + columns.rhs(d).size();
  }
  return std::min(whole, kWorkPerInputItem * items);
}

// Whether some column is in no component, as uncoveredColumns finds them.
bool someColumnInNoComponent(const ExplainedSchema& schema) {
  std::vector<bool> covered(schema.attributes.size(), false);
  std::size_t count = 0;
  for (const std::uint32_t k : schema.components.columns) {
    count += !covered[k];
    covered[k] = true;
  }
  return count < covered.size();
}

// A lossy chase kept at its fixpoint (a tableau too large to show in full) is built into a
// chased tableau for its counterexample, shown in part, up to this many cells (rows x
// columns, 32 MiB of stored cells at most).
constexpr std::size_t kCounterexampleCells = std::size_t{1} << 22;

bool counterexampleBuilt(const Tableau& start) {
  return start.columnCount() == 0 || start.rowCount() <= kCounterexampleCells / start.columnCount();
}

// The chased tableau's `a` cells by row, read off a chase kept at its fixpoint, are needed
// when its counterexample is not built and some column is in no component: only the notes on
// such names read them.
bool aCountsNeeded(const ExplainedSchema& schema, const Tableau& start,
                   const ExplainedChase& chase) {
  return chase.fixpoint != nullptr && !chase.lossless && !counterexampleBuilt(start) &&
         someColumnInNoComponent(schema);
}

// Above that, the chased tableau would take as much memory as the chase again: the
// counterexample is not computed, and the notes read the chase's `a` counts (taken with the
// final view). Nothing after the chase reads `start`, which is then emptied, so that its
// memory goes back before the analyses.
void writeLargeLossy(ExplanationWriter& writer, const ExplainedSchema& schema, Tableau& start,
                     const ColumnSchema& columns, ExplainedChase& chase,
                     const TableauView& chasedShown, const std::vector<std::size_t>& aCounts) {
  const Counterexample counterexample = counterexampleNotComputed(start.rowCount(), columns);
  chase.fixpoint.reset();  // it reads `start`
  const std::uint64_t preservationWork = analysisBudget(start, columns, kPreservationWork);
  start = Tableau::withRowSymbols(0, 0);
  writer.counterexample(&counterexample, columns, chasedShown);
  const std::optional<TwoComponentTest> two = twoComponentTest(columns);
  writer.twoComponents(two ? &*two : nullptr);
  writer.preservation(dependencyPreservation(columns, preservationWork));
  writer.notes(inputNotes(schema, columns, aCounts));
}

// The analyses beside the verdict, each within its budget.
// A chase kept at its fixpoint is let go as soon as what the analyses read of it is taken;
// `start` may be emptied on the way.
void writeAnalyses(ExplanationWriter& writer, const ExplainedSchema& schema, Tableau& start,
                   const DependencySides& sides, ExplainedChase& chase,
                   const TableauView& chasedShown, const std::vector<std::size_t>& aCounts) {
  const bool kept = chase.fixpoint != nullptr;
  if (kept && chase.lossless) chase.fixpoint.reset();
  const ColumnSchema columns = columnSchemaOf(start, sides);
  std::optional<Tableau> built;
  if (kept && !chase.lossless) {
    if (!counterexampleBuilt(start)) {
      writeLargeLossy(writer, schema, start, columns, chase, chasedShown, aCounts);
      return;
    }
    built = chase.fixpoint->tableau();
    chase.fixpoint.reset();
  }
  // A lossless chase kept at its fixpoint has no chased tableau; every column is then in a
  // component, so the notes do not read it.
  const Tableau& chased = built ? *built : kept ? start : chase.chased;
  if (chase.lossless) {
    writer.counterexample(nullptr, columns, chasedShown);
  } else {
    const Counterexample counterexample =
        counterexampleOf(chased, columns, analysisBudget(start, columns, kCounterexampleWork));
    writer.counterexample(&counterexample, columns, chasedShown);
  }
  const std::optional<TwoComponentTest> two = twoComponentTest(columns);
  writer.twoComponents(two ? &*two : nullptr);
  writer.preservation(
      dependencyPreservation(columns, analysisBudget(start, columns, kPreservationWork)));
  writer.notes(inputNotes(schema, columns, chased));
}

// Work done by a thread of its own from construction to finish() where there are threads
// (not on Windows, nor in the web page) and `threaded` says the work is worth one, else at
// once (also where no thread can be had). What the work throws (a failed write, exhausted
// memory) comes out of finish(); a caller that leaves by an exception of its own waits for
// the thread in the destructor.
template <typename Work>
class Background {
 public:
  Background(bool threaded, Work work) : work_(std::move(work)) {
#ifdef LJ_BACKGROUND_THREAD
    if (threaded && start()) return;
#else
    (void)threaded;
#endif
    work_();
  }
  ~Background() { wait(); }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  /// Waits until the work is done; throws what it threw.
  void finish() {
    wait();
#ifdef LJ_BACKGROUND_THREAD
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
#endif
  }

 private:
#ifdef LJ_BACKGROUND_THREAD
  bool start() {
    try {
      thread_ = std::thread([this] {
        try {
          work_();
        } catch (...) {
          error_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
#endif

  void wait() {
#ifdef LJ_BACKGROUND_THREAD
    if (thread_.joinable()) thread_.join();
#endif
  }

  Work work_;
#ifdef LJ_BACKGROUND_THREAD
  std::thread thread_;
  std::exception_ptr error_;  // set by the thread, read after it ended
#endif
};

// A forest of this many steps takes milliseconds to let go (its pages go back to the
// system one by one): on a thread of its own, while the final tableau and the verdict are
// written.
constexpr std::size_t kForestReleasedAsideSteps = std::size_t{1} << 20;

}  // namespace

bool worthThreads(const ExplainedSchema& schema) {
  return schema.components.columns.size() + schema.dependencyColumns.columns.size() >=
         kThreadedSchemaNames;
}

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
  Tableau start = startTableauOf(schema);  // emptied by writeAnalyses where nothing reads it
  const TableauLayout layout(schema, start, options.columns, options.notation);
  const std::unique_ptr<ExplanationWriter> writer = explanationWriter(out, schema, layout, options);
  // The schema section reads only what neither the chase nor the writer's later sections
  // change, and nothing else is written until it ends.
  Background schemaSection(worthThreads(schema), [&writer] { writer->schema(); });

  const bool tableauEach = options.tableaux == TableauxShown::kEach;
  const bool fits = shownInFull(start.rowCount(), start.columnCount());
  // Without a proof to find, only the steps listed are kept (all of them for the tableau after
  // each step); a large chased tableau is read off the chase, as built it would take more.
  const ChaseOptions chaseOptions{.order = options.order,
                                  .stop = options.stop,
                                  .passBudget = kPassWorkBudget,
                                  .keepSteps = tableauEach ? SIZE_MAX : options.maxSteps,
                                  .keepFixpoint = !fits,
                                  .proofLater = true};
  // The dependencies by column for the chase, the forest and the analyses; by name only for
  // the passes order.
  const DependencySides sides = dependencySidesOf(schema);
  const DependencyList named =
      options.order == StepOrder::kPasses ? dependencyListOf(schema) : DependencyList{};
  ExplainedChase chase = explainChase(start, sides, named, schema.attributes, index, chaseOptions);
  schemaSection.finish();
  writer->startTableau(startView(start, layout));
  // The final tableau is read off the chase before the proof is found; a lossless chase kept
  // at its fixpoint is then let go, as nothing else reads it, so that it and the proof forest
  // never take memory at once.
  std::vector<std::size_t> aCounts;
  const TableauView chasedShown = finalView(
      start, chase, layout, options, aCountsNeeded(schema, start, chase) ? &aCounts : nullptr);
  if (chase.lossless) chase.fixpoint.reset();
  finishProof(chase);
  writer->steps(stepsViewOf(chase, options, tableauEach && fits ? &start : nullptr));
  // The steps are written and the proof is in `chase`: the forest's memory goes back before
  // the analyses, so that these do not add to the explanation's peak.
  const bool largeForest = chase.forest && chase.forest->stepCount() >= kForestReleasedAsideSteps;
  Background forestRelease(largeForest,
                           [forest = std::move(chase.forest)]() mutable { forest.reset(); });
  writer->finalTableau(chasedShown);
  writer->verdict(verdictOf(start, chase, options));
  forestRelease.finish();
  std::vector<RecordedStep>().swap(chase.keptSteps);
  writeAnalyses(*writer, schema, start, sides, chase, chasedShown, aCounts);
  writer->finish();
}
