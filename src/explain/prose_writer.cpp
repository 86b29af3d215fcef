// The prose writer: the sections of an explanation as Markdown or LaTeX,
// through one ProseForm, so that both forms say the same in the same order.

#include <optional>
#include <string>

#include "core/verdict.h"
#include "explain/display.h"
#include "explain/pass_chase.h"
#include "explain/prose_analyses.h"
#include "explain/prose_form.h"
#include "explain/prose_text.h"
#include "explain/views.h"
#include "explain/writers.h"

namespace {

// Produces the explanation section by section as its caller invokes the overrides, leaving the
// markup to a form chosen once from the options. The call to schema opens the document and finish
// closes it, so they must come first and last. Tableaux go through ProseTableaux and the analyses
// beside the verdict through AnalysisProse, both writing to the same form as the writer itself, so
// the order of calls is the order of the text. Step sentences are composed in a shared line buffer
// and handed to the form as list items.
std::unique_ptr<ProseForm> formOf(std::ostream& out, const TableauLayout& layout,
                                  const ExplainOptions& options, const DisplayNames& names) {
  if (options.latex == LatexForm::kNone) return markdownForm(out, layout, names);
  return latexForm(out, layout, options.latex == LatexForm::kFragment);
}

class ProseWriter : public ExplanationWriter {
 public:
  // Keeps the schema and layout by reference, and the form keeps the stream, so all three must
  // outlive the writer. The options are read here only to choose the form.
  ProseWriter(std::ostream& out, const ExplainedSchema& schema, const TableauLayout& layout,
              const ExplainOptions& options)
      : schema_(schema),
        layout_(layout),
        names_(schema.attributes, schema.utf8),
        form_(formOf(out, layout, options, names_)),
        tableaux_(*form_, layout, names_),
        analyses_(*form_, schema, layout, names_) {}

  void schema() override;
  void startTableau(const TableauView& start) override;
  void steps(const StepsView& steps) override;
  // The write is marked and outside a list item, so it brings its own legend when the tableau is
  // shown in full.
  void finalTableau(const TableauView& chased) override {
    form_->heading(2, "Final tableau");
    tableaux_.write(chased, true);
  }
  void verdict(const Verdict& verdict) override;
  // A null counterexample leaves the whole section out, heading included.
  void counterexample(const Counterexample* counterexample, const ColumnSchema& columns,
                      const TableauView& chased) override {
    if (counterexample != nullptr) analyses_.counterexample(*counterexample, columns, chased);
  }
  void twoComponents(const TwoComponentTest* test) override {
    if (test != nullptr) analyses_.twoComponents(*test);
  }
  void preservation(const Preservation& preservation) override {
    analyses_.preservation(preservation);
  }
  void notes(const InputNotes& notes) override { analyses_.notes(notes); }
  void finish() override { form_->endDocument(); }

 private:
  void writeAttributes();
  void listItem(const char* what, std::size_t index, std::size_t line, const std::string& shown);
  void listSteps(const StepsView& steps);
  void endSteps(const StepsView& steps);
  std::string code(std::string_view text) const {
    std::string out;
    form_->code(out, text);
    return out;
  }
  // `a`, the distinguished symbol of any column.
  std::string letterA() const {
    std::string out;
    form_->pattern(out, 'a', "");
    return out;
  }
  // "holds only `a`", or with another verb.
  std::string onlyA(const char* verb = "holds") const {
    return std::string(verb) + " only " + letterA();
  }

  const ExplainedSchema& schema_;
  const TableauLayout& layout_;
  // Must stay declared before form_, tableaux_ and analyses_: members are initialised in
  // declaration order, and each of those is built from the names. The last two also dereference
  // form_, so they have to follow it.
  const DisplayNames names_;  // display forms, by tableau column
  const std::unique_ptr<ProseForm> form_;
  // Made at the first step listed: a run that lists none keeps no sentence parts.
  std::optional<StepSentences> sentences_;
  const ProseTableaux tableaux_;
  const AnalysisProse analyses_;
  // Also serves the component and dependency lists through listItem. It is reset for each item, so
  // that its storage can be used again rather than allocated for every line.
  std::string line_;  // the step being written
};

// Writes the counts first, then the attributes, components and dependencies, each list line with
// the input line it came from. The row and dependency numbers given here are the ones that later
// sentences refer to.
void ProseWriter::schema() {
  form_->beginDocument();
  form_->heading(1, "Lossless-join test, step by step");
  form_->heading(2, "Schema");
  const std::size_t components = schema_.components.size();
  const std::size_t dependencies = schema_.dependencyCount();
  form_->paragraph(plural(components, "component", "components") + ", " +
                   plural(names_.size(), "attribute", "attributes") + ", " +
                   plural(dependencies, "dependency", "dependencies") + ".");
  if (names_.size() > 0) writeAttributes();
  if (components > 0) form_->paragraph("Components, one row each:");
  // Each line's names as displayNames and displayDependency join them.
  std::string shown;
  form_->beginList(false);
  for (std::size_t i = 0; i < components; ++i) {
    // Asks for the names of a line some way ahead, so that they are likely in cache when the loop
    // gets there. The test adds to i instead of subtracting from the count, which would wrap
    // around for a list shorter than the distance.
    if (i + DisplayNames::kLinesAhead < components) {
      names_.prefetch(schema_.components[i + DisplayNames::kLinesAhead]);
    }
    shown.clear();
    names_.appendJoined(shown, schema_.components[i]);
    listItem("row ", i, schema_.componentLines[i], shown);
  }
  form_->endList();
  if (dependencies > 0) form_->paragraph("Dependencies:");
  form_->beginList(false);
  // Holds two entries for each dependency, the left side at 2d and the right side at 2d + 1:
  // dependency index 3 has entries 6 and 7.
  const ComponentColumns& sides = schema_.dependencyColumns;
  for (std::size_t d = 0; d < dependencies; ++d) {
    if (const std::size_t ahead = d + DisplayNames::kLinesAhead; ahead < dependencies) {
      names_.prefetch(sides[2 * ahead]);
      names_.prefetch(sides[2 * ahead + 1]);
    }
    shown.clear();
    names_.appendJoined(shown, sides[2 * d]);
    shown += "->";
    names_.appendJoined(shown, sides[2 * d + 1]);
    listItem("dependency ", d, schema_.dependencyLines[d], shown);
  }
  form_->endList();
}

// The attributes in one paragraph, written in parts: a million names would make a text of
// tens of megabytes.
void ProseWriter::writeAttributes() {
  constexpr std::size_t kPartBytes = std::size_t{1} << 16;
  form_->beginParagraph();
  std::string text = layout_.order() == ColumnOrder::kBytes
                         ? "Attributes, one column each, in byte order:"
                         : "Attributes, one column each, in the order in which the file first "
                           "names them:";
  for (std::size_t p = 0; p < names_.size(); ++p) {
    // The separator depends on the position and not on whether text is empty, because text is
    // emptied after each part and the comma between two parts would otherwise be lost.
    text += p == 0 ? " " : ", ";
    form_->code(text, names_[layout_.columnAt(p)]);
    // Checked after a whole name is added, so a part may exceed 65536 bytes by the end of its last
    // name, but no name or its markup is split.
    if (text.size() >= kPartBytes) {
      form_->paragraphPart(text);
      text.clear();
    }
  }
  form_->paragraphPart(text + ".");
  form_->endParagraph();
}

// "row 2 (line 2): `C,D`", with one buffer for the whole list.
void ProseWriter::listItem(const char* what, std::size_t index, std::size_t line,
                           const std::string& shown) {
  line_ = what;
  appendNumber(line_, index + 1);
  line_ += " (line ";
  appendNumber(line_, line);
  line_ += "): ";
  form_->code(line_, shown);
  form_->item(0, line_);
}

// Explains the symbols in the notation that the tableau below uses, then writes that tableau.
void ProseWriter::startTableau(const TableauView& start) {
  form_->heading(2, "Starting tableau");
  const auto i = [&](std::string& out) { form_->variable(out, 'i'); };
  const auto j = [&](std::string& out) { form_->variable(out, 'j'); };
  std::string text = "Row ";
  i(text);
  text += " holds ";
  // Here a symbol carries the row alone, so the same b can appear in several columns of one row.
  // The text therefore warns, with an example, that equal symbols in different columns mean
  // nothing.
  if (layout_.notation() == Notation::kRows) {
    form_->pattern(text, 'a', "");
    text += " in the columns of component ";
    i(text);
    text += " and ";
    form_->pattern(text, 'b', "i");
    text += " in the others. Symbols compare only within a column: ";
    form_->symbol(text, 1, 0);
    text += " in one column and ";
    form_->symbol(text, 1, 0);
    text += " in another are unrelated.";
  } else {
    form_->pattern(text, 'a', "j");
    text += " in column ";
    j(text);
    text += " when component ";
    i(text);
    text += " has its attribute, and ";
    // The comma keeps row and column apart where digits alone would be ambiguous: 112 could be row
    // 1, column 12 or row 11, column 2.
    form_->pattern(text, 'b', layout_.commaInSymbols() ? "i,j" : "ij");
    text += " otherwise. Symbols compare only within a column.";
  }
  form_->paragraph(text);
  // Unmarked, as no step has changed a cell yet.
  tableaux_.write(start, false);
}

// Says beforehand how the steps are ordered and what is shown after each, then lists them, then
// adds what the list leaves open.
void ProseWriter::steps(const StepsView& steps) {
  form_->heading(2, "Steps");
  if (steps.order == StepOrder::kPasses) {
    form_->paragraph("The chase runs in passes (" + code("--order passes") +
                     "): each pass takes the dependencies in the order of the file, and for each "
                     "the pairs of rows that agree on its left side, each right-side attribute in "
                     "its written order; passes repeat until one changes nothing.");
  }
  // Tells the reader why the passes asked for are absent: the work would exceed the budget, and
  // the steps follow in the fast order instead.
  if (steps.passesRefused) {
    form_->paragraph("The chase in passes (" + code("--order passes") + ") would visit more than " +
                     std::to_string(kPassWorkBudget) +
                     " rows here, about a second of work, so the steps are in the fast order.");
  }
  // A starting view is needed to show the tableau after each step. When it is null, the other
  // branch gives the size limit as the reason. The mark is explained here because tableaux inside
  // list items come without a legend.
  if (steps.tableauEach && steps.start != nullptr) {
    std::string text = "After each step, its tableau: the cells it changed are marked ";
    form_->markLegend(text, false);
    form_->paragraph(text + ".");
  } else if (steps.tableauEach) {
    form_->paragraph("The tableau after each step is shown only for tableaux of up to " +
                     std::to_string(kFullTableauCells) + " cells.");
  }
  listSteps(steps);
  endSteps(steps);
}

void ProseWriter::listSteps(const StepsView& steps) {
  form_->beginList(true);
  for (StepWalk walk(steps, layout_); walk.next();) {
    // A heading cannot stand inside a list, so the list is closed and a new one opened around it.
    // When the first step begins a pass, the list opened above ends without an item.
    if (walk.passBegun() != 0) {
      form_->endList();
      form_->heading(3, "Pass " + std::to_string(walk.passBegun()));
      form_->beginList(true);
    }
    line_.clear();
    // This is the mark that the proof's sentences in the verdict section point back to.
    if (walk.inProof()) line_ += "(proof) ";
    if (!sentences_) sentences_.emplace(schema_, names_, *form_);
    sentences_->append(line_, walk.step());
    // The number is given explicitly and counts through the whole chase, so it does not restart
    // with the list of each pass.
    form_->item(walk.position() + 1, line_);
    // Has to follow its item directly, since the form places the table inside the item just
    // written.
    if (walk.after() != nullptr) tableaux_.write(*walk.after(), true, true);
  }
  form_->endList();
}

// Adds closing notes that depend on how the chase ended: no step at all, steps cut off by the
// limit, the pass that changed nothing, and the outcome of stopping at the first finished row.
void ProseWriter::endSteps(const StepsView& steps) {
  const std::size_t count = steps.count;
  const std::string noPair =
      "no two rows agree on the left side of a dependency and differ on its right side";
  // Two cases are kept out. A chase that stopped at once may still have pairs of rows to equate,
  // so the reason would be false, and for passes the quiet pass below gives the same reason.
  if (count == 0 && !steps.stopped && steps.order == StepOrder::kFast) {
    form_->paragraph("No step: " + noPair + ".");
  }
  // With a limit of 4, ten steps give "Steps 5 to 10 of 10 are" and five give "Step 5 of 5 is".
  if (count > steps.maxSteps) {
    // One step left out is named alone: "Step 3 of 3 is not shown".
    const std::string left =
        count == steps.maxSteps + 1
            ? "Step " + std::to_string(count) + " of " + std::to_string(count) + " is"
            : "Steps " + std::to_string(steps.maxSteps + 1) + " to " + std::to_string(count) +
                  " of " + std::to_string(count) + " are";
    form_->paragraph(left + " not shown (" + code("--max-steps " + std::to_string(steps.maxSteps)) +
                     ").");
  }
  // Zero means that there is no such pass to report. The quiet pass is the last one, so its number
  // is also the number of passes. It gets a heading of its own only when all steps are listed;
  // after a cut list it would seem to follow directly on the last pass shown.
  if (const std::size_t quiet = steps.quietPass(); quiet != 0) {
    if (count <= steps.maxSteps) {
      form_->heading(3, "Pass " + std::to_string(quiet));
      form_->paragraph("Nothing changes in pass " + std::to_string(quiet) + ": " + noPair +
                       ", so the chase ends.");
    } else {
      form_->paragraph("The chase takes " + plural(quiet, "pass", "passes") +
                       "; nothing changes in the last one.");
    }
  }
  // The stop was requested but no row met it, so the reader is told why the chase still ran to its
  // end.
  if (steps.stopAsked && !steps.stopped) {
    form_->paragraph("No row becomes all " + letterA() + ", so the chase goes to its end (" +
                     code("--stop first-row") + ").");
  }
  // With no step made, the stopping row was complete in the starting tableau, so the sentence says
  // "from the start" instead of naming a step.
  if (steps.stopped) {
    const std::string row = std::to_string(steps.stopRow + 1) + " " + onlyA();
    form_->paragraph(
        (count == 0 ? "Row " + row + " from the start: the chase stops before its first step ("
                    : "After step " + std::to_string(count) + ", row " + row +
                          ": the chase stops there (") +
        code("--stop first-row") + ").");
  }
}

// States the result and then its reason: a counterexample for a lossy decomposition, the proof for
// a lossless one. Each branch returns as soon as its explanation is complete.
void ProseWriter::verdict(const Verdict& verdict) {
  form_->heading(2, "Verdict");
  std::string text;
  if (!verdict.lossless) {
    form_->strong(text, decodedText(kLossyWord));
    form_->paragraph(text + " (lossy): no row " + onlyA() + ".");
    // Without components the tableau has no tuple to serve as a counterexample, so this case gets
    // its own reason and ends with a full stop after the symbol.
    std::string why = verdict.rows == 0
                          ? "The decomposition has no component, so there is no row to become all "
                          : "The final tableau, read as a relation with one tuple per row, "
                            "satisfies every dependency, while the join of its projections on the "
                            "components contains the all-";
    form_->pattern(why, 'a', "");
    form_->paragraph(why + (verdict.rows == 0 ? "." : " tuple, which it lacks: a counterexample."));
    return;
  }
  const std::string row = std::to_string(verdict.proofRow + 1);
  form_->strong(text, decodedText(kLosslessWord));
  form_->paragraph(text + " (lossless): row " + row + " " + onlyA() + ".");
  // Several rows may be finished at the same stop, and the text says why this one was chosen. The
  // claim is limited to the candidates compared: with 5 such rows and 3 tried it reads "the fewest
  // steps of the first 3".
  if (verdict.stopped && verdict.allZeroRows > 1) {
    form_->paragraph(std::to_string(verdict.allZeroRows) + " rows " + onlyA("hold") +
                     " at the stop; the proof of row " + row + " has the fewest steps" +
                     (verdict.candidatesTried < verdict.allZeroRows
                          ? " of the first " + std::to_string(verdict.candidatesTried)
                          : std::string()) +
                     ".");
  }
  // Returns before proofSentences, which needs at least one proof step: an empty proof would come
  // out as a list of no steps.
  if (verdict.proofSteps.empty()) {
    form_->paragraph("Row " + row + " " + onlyA() + " from the start: no step is needed.");
    return;
  }
  form_->paragraph(proofSentences(*form_, verdict));
}

}  // namespace

// The caller owns the writer and must keep the stream, schema and layout alive as long as it; the
// options may go once this returns.
std::unique_ptr<ExplanationWriter> proseWriter(std::ostream& out, const ExplainedSchema& schema,
                                               const TableauLayout& layout,
                                               const ExplainOptions& options) {
  return std::make_unique<ProseWriter>(out, schema, layout, options);
}
