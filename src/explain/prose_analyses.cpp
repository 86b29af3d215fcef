// The prose of the analyses beside the verdict.

#include "explain/prose_analyses.h"

#include <algorithm>
#include <numeric>

#include "explain/display.h"

namespace {

// The positions of `columns` in the display order, and which of them each is.
std::vector<std::size_t> displayOrderOf(const TableauLayout& layout, Columns columns) {
  // Returns indexes into `columns`, not column numbers, so a caller can use one index for both
  // `columns[i]` and data stored in the same order, such as a tuple's symbols. If `columns` is {2,
  // 5, 7} and their display positions are 4, 0 and 1, the result is {1, 2, 0}.
  std::vector<std::size_t> order(columns.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return layout.positionOf(columns[a]) < layout.positionOf(columns[b]);
  });
  return order;
}

std::string number(std::size_t n) { return std::to_string(n); }

// The form's writers append to a string they are given; this wrapper and the ones in the class
// return a fresh string instead, so the result can be used inside a concatenation.
std::string variableOf(const ProseForm& form, char letter) {
  std::string out;
  form.variable(out, letter);
  return out;
}

}  // namespace

// `r_` is rendered once here, from the parameter `form`, and then pasted into the sentences that
// name the relation.
AnalysisProse::AnalysisProse(ProseForm& form, const ExplainedSchema& schema,
                             const TableauLayout& layout, const DisplayNames& names)
    : form_(form),
      schema_(schema),
      layout_(layout),
      names_(names),
      tableaux_(form, layout, names),
      r_(variableOf(form, 'r')) {}

std::string AnalysisProse::code(std::string_view text) const {
  std::string out;
  form_.code(out, text);
  return out;
}

std::string AnalysisProse::letterA() const {
  std::string out;
  form_.pattern(out, 'a', "");
  return out;
}

// Joins the names with bare commas and puts the whole list into one code span. An empty set gives
// an empty span, so callers that want words for that case test for it first, as twoComponents()
// does.
std::string AnalysisProse::namesOf(Columns columns) const {
  std::string text;
  for (const std::size_t i : displayOrderOf(layout_, columns)) {
    if (!text.empty()) text += ',';
    text += names_[columns[i]];
  }
  return code(text);
}

// "dependency 2 (line 5, `B->C`)"
std::string AnalysisProse::dependencyText(std::size_t d) const {
  return "dependency " + number(d + 1) + " (line " + number(schema_.dependencyLines[d]) + ", " +
         code(displayDependency(schema_.dependency(d), schema_.utf8)) + ")";
}

// Writes the section in a fixed order: the relation, its projections, the spurious tuple, the
// dependency checks. An uncomputed counterexample gets one paragraph built from its row and column
// counts alone.
void AnalysisProse::counterexample(const Counterexample& c, const ColumnSchema& columns,
                                   const TableauView& chased) const {
  form_.heading(2, "Counterexample");
  if (!c.computed) {
    form_.paragraph(
        "The final tableau, read as a relation " + r_ + " of " + plural(c.rows, "tuple", "tuples") +
        " over " + plural(c.columns, "attribute", "attributes") +
        ", is the counterexample. Its projections and the dependencies' checks on " + r_ +
        " are not computed for a tableau this large, which is read off the "
        "chase without being built.");
    return;
  }
  relation(c, chased);
  // relation() has already said all there is for an empty relation; the later parts name rows, and
  // here there are none.
  if (c.rows == 0) return;
  form_.heading(3, "Projections");
  form_.paragraph("The projection of " + r_ +
                  " on each component holds its distinct tuples, "
                  "each led by the first row of " +
                  r_ + " that gives it.");
  // The loop variable hides the method of the same name, hence `this->`. A projection past the
  // work budget still gets a sentence, so no entry of the list drops out silently.
  for (const Projection& projection : c.projections) {
    projection.counted ? this->projection(projection, columns.component(projection.component))
                       : form_.paragraph("Row " + number(projection.component + 1) +
                                         "'s projection was not computed: past the work budget.");
  }
  // `projections` may stop short of the component count. With 12 components and 10 entries, the
  // text reports the other 2.
  if (c.projections.size() < columns.componentCount()) {
    form_.paragraph("The projections on the other " +
                    number(columns.componentCount() - c.projections.size()) +
                    " components are not shown.");
  }
  spurious(c, columns);
  checks(c);
}

void AnalysisProse::relation(const Counterexample& c, const TableauView& chased) const {
  if (c.rows == 0) {
    form_.paragraph("With no component, " + r_ +
                    " has no tuple, and the join of no projections is the one empty tuple, "
                    "which " +
                    r_ + " lacks.");
    return;
  }
  std::string text =
      "Read the final tableau as a relation " + r_ + ": one tuple per row, each symbol a value";
  // An incomplete relation is not written out again: the text points back to the final tableau,
  // which must therefore come earlier in the page.
  if (!c.complete) {
    form_.paragraph(text + ". " + r_ + " is the final tableau above, " +
                    plural(c.rows, "tuple", "tuples") + " over " +
                    plural(c.columns, "attribute", "attributes") + ", shown in part.");
    return;
  }
  form_.paragraph(text + ":");
  // Works on a copy because `chased` is const and still carries its change marks. Read as a
  // relation, the rows are plain tuples, so both mark lists are emptied together before the table
  // is written.
  TableauView plain = chased;
  for (RowView& row : plain.shown) {
    row.changed.clear();
    row.changedAt.clear();
  }
  tableaux_.write(plain, false);
}

void AnalysisProse::projection(const Projection& projection, Columns columns) const {
  // One order serves the header and the cells, which keeps each value under its own name.
  const std::vector<std::size_t> order = displayOrderOf(layout_, columns);
  std::string text = "On row " + number(projection.component + 1) + "'s component " +
                     namesOf(columns) + ": " + plural(projection.tupleCount, "tuple", "tuples");
  // `tuples` may hold only the first part of the distinct tuples, while `tupleCount` counts them
  // all: 40 counted and 10 held reads "40 tuples, the first 10 shown".
  if (projection.tuples.size() < projection.tupleCount) {
    text += ", the first " + number(projection.tuples.size()) + " shown";
  }
  // `witnessTuple` is a position among all the distinct tuples, so one at or past the held part
  // was cut off. With 10 held, position 12 gives "not among them".
  text += "; the all-" + letterA() + " tuple comes from row " + number(projection.witnessRow + 1) +
          (projection.witnessTuple < projection.tuples.size() ? "." : ", not among them.");
  form_.paragraph(text);
  std::vector<std::string> header;
  for (const std::size_t i : order) header.emplace_back(names_[columns[i]]);
  std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;
  for (const ProjectedTuple& tuple : projection.tuples) {
    // The cells are created empty at full width, then each is filled in place. `tuple.symbols`
    // follows the order of `columns`, not the display order, so it is read at `i` while the output
    // goes to `p`.
    rows.emplace_back(tuple.firstRow, std::vector<std::string>(order.size()));
    for (std::size_t p = 0; p < order.size(); ++p) {
      const std::size_t i = order[p];
      form_.cell(rows.back().second[p], tuple.symbols[i], columns[i], CellMark{});
    }
  }
  form_.table(header, rows, false);
}

void AnalysisProse::spurious(const Counterexample& c, const ColumnSchema& columns) const {
  form_.heading(3, "The spurious tuple");
  const std::string allA = "the all-" + letterA() + " tuple";
  std::string text = "The join of the projections holds " + allA;
  // In the textbook notation the symbols name their columns: the tuple is worth spelling out.
  if (c.complete && layout_.notation() == Notation::kTextbook) {
    // Walks the columns in display order and skips those in no component, since the join lacks
    // them. The binary search needs `uncovered` sorted by ascending column number. The first
    // symbol written opens the parenthesis and later ones add a comma; it is closed below only if
    // a symbol was written.
    std::string cells;
    for (std::size_t p = 0; p < c.columns; ++p) {
      const std::uint32_t k = layout_.columnAt(p);
      if (std::binary_search(c.uncovered.begin(), c.uncovered.end(), k)) continue;
      cells += cells.empty() ? " (" : ", ";
      form_.symbol(cells, kDistinguishedSymbol, k);
    }
    if (!cells.empty()) text += cells + ")";
  }
  if (!c.uncovered.empty()) {
    text += " on the attributes that the components hold (" + namesOf(c.uncovered) +
            " is in no component, so the join has no such column)";
  }
  text += ": each projection holds its part, from the rows below.";
  // A value of `coveredAllARow` at or past the row count means there is no such row. When there is
  // one, "all of them" refers to the covered attributes named by the sentence just before, and the
  // loss comes from the uncovered ones alone.
  if (c.coveredAllARow < c.rows) {
    text += " Row " + number(c.coveredAllARow + 1) + " of " + r_ + " is " + letterA() +
            " on all of them: only the attributes in no component make the test lossy.";
  } else {
    text += " " + r_ + " lacks it: no row holds only " + letterA() + ".";
  }
  form_.paragraph(text);
  form_.beginList(false);
  // Reads `witnessRow` for each entry without looking at `counted`, so it has to be set even for a
  // projection that ran past the budget.
  for (const Projection& projection : c.projections) {
    form_.item(0, "row " + number(projection.witnessRow + 1) + " on " +
                      namesOf(columns.component(projection.component)) + " (component " +
                      number(projection.component + 1) + ")");
  }
  form_.endList();
}

void AnalysisProse::checks(const Counterexample& c) const {
  form_.heading(3, "The dependencies on r");
  std::size_t checked = 0;
  std::size_t hold = 0;
  for (const DependencyCheck& check : c.dependencies) {
    // The flags add up as 0 or 1. A dependency counts as holding only if it was also checked, so
    // "all hold" can't be claimed while one is unchecked. With 6 dependencies, 4 checked and 3
    // holding, the text says "3 of 6 hold" and "2 were not checked".
    checked += check.checked;
    hold += check.checked && check.holds;
  }
  const std::size_t count = c.dependencies.size();
  std::string text =
      "Each dependency checked on " + r_ + " by itself, grouping the tuples by their left side: ";
  text += hold == count ? (count == 1 ? "it holds" : "all " + number(count) + " hold")
                        : number(hold) + " of " + number(count) + " hold";
  if (checked < count) {
    text += "; " + number(count - checked) + " were not checked, past the budget of " +
            std::to_string(c.budget) + " cells read";
  }
  form_.paragraph(text + ".");
  form_.beginList(false);
  for (std::size_t d = 0; d < count; ++d) {
    const DependencyCheck& check = c.dependencies[d];
    // Violations are listed whenever they were found, but the ones that hold only for a complete
    // counterexample. Unchecked ones get no item and appear only in the count above.
    if (c.complete && check.checked && check.holds) {
      form_.item(0, dependencyText(d) + ": holds");
    } else if (check.checked && !check.holds) {
      // Two rows are enough to refute a dependency; `column` names one attribute where they
      // differ.
      form_.item(0, dependencyText(d) + ": rows " + number(check.row + 1) + " and " +
                        number(check.otherRow + 1) + " agree on its left side and differ in " +
                        code(names_[check.column]));
    }
  }
  form_.endList();
}

// Meant for exactly two components, since R1 and R2 stand for rows 1 and 2 throughout.
void AnalysisProse::twoComponents(const TwoComponentTest& test) const {
  form_.heading(2, "Two components");
  std::string text =
      "The textbook's test for two components R1 (row 1) and R2 (row 2): they join "
      "without loss exactly when the closure of their common attributes contains "
      "R1 or R2, and together they hold every attribute.";
  form_.paragraph(text);
  text = "R1 and R2 share " +
         (test.common.empty() ? std::string("no attribute") : namesOf(test.common)) +
         "; the closure of that under the dependencies is " +
         (test.closure.empty() ? std::string("empty") : namesOf(test.closure)) + ", which ";
  if (test.closureHoldsFirst || test.closureHoldsSecond) {
    text += std::string("contains ") +
            (test.closureHoldsFirst && test.closureHoldsSecond ? "both R1 and R2"
             : test.closureHoldsFirst                          ? "R1"
                                                               : "R2") +
            ".";
  } else {
    text += "contains neither R1 nor R2.";
  }
  // A missing attribute decides the result by itself, even if the closure contains R1 or R2, so it
  // is reported after either outcome.
  if (!test.uncovered.empty()) {
    text += " R1 and R2 together do not hold " + namesOf(test.uncovered) +
            ", so the join loses it whatever the closure.";
  }
  // Only `test.lossless` is read here. Agreement with the chase is stated, not compared, so it
  // must already be established by the caller.
  text += std::string(" The test says ") + (test.lossless ? "lossless" : "lossy") +
          ", as the chase does.";
  form_.paragraph(text);
}

void AnalysisProse::preservation(const Preservation& p) const {
  form_.heading(2, "Dependency preservation");
  if (p.outcome == PreservationOutcome::kSkipped) {
    skipped(p);
    return;
  }
  std::string text;
  // Being stopped is tested before looking at `notImplied`: an empty list then means only that
  // none was found so far, not that the decomposition preserves the dependencies.
  if (p.outcome == PreservationOutcome::kStoppedAtBudget) {
    text = "Stopped past the budget of " + std::to_string(p.budget) + " units of work (" +
           plural(p.dependencies, "dependency", "dependencies") + ", " +
           plural(p.components, "component", "components") + " holding " +
           number(p.componentNames) + " names): not decided. Found not implied so far:";
  } else if (p.notImplied.empty()) {
    text =
        "The dependencies' projections onto the components imply every dependency: the "
        "decomposition preserves them. This does not bear on the verdict.";
  } else {
    text = "The dependencies' projections onto the components do not imply " +
           plural(p.notImplied.size(), "dependency", "dependencies") +
           ": the decomposition does not preserve them. This does not bear on the verdict.";
  }
  form_.paragraph(text);
  form_.beginList(false);
  // The same list serves both the finished and the stopped outcome; it has no items when every
  // dependency is implied.
  for (const LostDependency& lost : p.notImplied) {
    form_.item(0, dependencyText(lost.dependency) + ": from its left side the components give no " +
                      namesOf(lost.missing));
  }
  form_.endList();
}

// Gives the sizes behind the estimate, so a reader can see why the budget was exceeded. No list
// follows, as preservation() returns right after.
void AnalysisProse::skipped(const Preservation& p) const {
  form_.paragraph(
      "Skipped, as it would take too long: " + plural(p.leftSides, "left side", "left sides") +
      " to follow through " + plural(p.components, "component", "components") + " holding " +
      number(p.componentNames) + " names make an estimated " + std::to_string(p.estimatedWork) +
      " units of work, past the budget of " + std::to_string(p.budget) + " (" +
      plural(p.dependencies, "dependency", "dependencies") + ", " +
      plural(p.columns, "attribute", "attributes") + ").");
}

void AnalysisProse::notes(const InputNotes& notes) const {
  // Fetched first because it takes part in deciding whether the section exists at all: with no
  // notes and nothing to say here, not even the heading is written.
  const std::string afterEnd = linesNotRead();
  if (notes.shown.empty() && afterEnd.empty()) return;
  form_.heading(2, "Notes on the input");
  form_.paragraph(
      "What the input holds that was most likely not meant; the verdict is the "
      "tool's for the input as read.");
  form_.beginList(false);
  for (const InputNote& note : notes.shown) {
    form_.item(0, (note.line == 0 ? std::string("the file") : "line " + number(note.line)) + ": " +
                      noteText(note) + " (" + code(noteCodeText(note.code)) + ")");
  }
  form_.endList();
  for (std::size_t c = 0; c < kNoteCodeCount; ++c) {
    // Skipping counts within the limit also keeps the unsigned subtraction below from wrapping.
    // With a limit of 5, a count of 8 would report 3 more. The index is cast to a NoteCode, so the
    // codes must run from 0 without gaps.
    if (notes.counts[c] <= kNotesShownPerCode) continue;
    form_.paragraph(number(notes.counts[c] - kNotesShownPerCode) + " more notes " +
                    code(noteCodeText(static_cast<NoteCode>(c))) + " are not shown.");
  }
  if (!afterEnd.empty()) form_.paragraph(afterEnd);
}

// When the lines after the end of the reading were not looked at, why.
std::string AnalysisProse::linesNotRead() const {
  const LineFacts& facts = schema_.lines;
  // An empty result tells notes() there is nothing to add: either the later lines were looked at,
  // or no end line was recorded.
  if (facts.afterEndLooked || facts.endLine == 0) return std::string();
  return "The lines after the blank line " + number(facts.endLine) +
         " were not counted: the input is not a regular file, and reading on could wait for "
         "its writer.";
}

// Unlike namesOf(), puts each name in a code span of its own, and keeps the order the note gives.
std::string AnalysisProse::itemText(const InputNote& note) const {
  std::string names;
  for (const AttributeName& name : note.names) {
    if (!names.empty()) names += ", ";
    form_.code(names, displayName(name, schema_.utf8));
  }
  return names;
}

// Returns a fragment without a capital or a full stop, because notes() puts the line before it and
// the note's code after it.
std::string AnalysisProse::noteText(const InputNote& note) const {
  const std::string names = itemText(note);
  // Built for every code but meaningful only for those about a dependency; for a duplicate
  // component the same `item` is a component's index.
  const std::string d = "dependency " + number(note.item + 1);
  switch (note.code) {
    case NoteCode::kByteOrderMark:
      return "the file starts with a byte order mark (saved as UTF-8 with BOM), which is part of "
             "the first name" +
             (names.empty() ? std::string() : ", " + names);
    case NoteCode::kCrLineEnds:
      // The verb changes along with the noun: 1 gives "1 line ends", 3 gives "3 lines end".
      return plural(note.count, "line ends", "lines end") +
             " in CR, a Windows file read with LF line ends: the CR is part of each line's last "
             "name";
    case NoteCode::kBlankLookingLine:
      return "only blanks or CRs, which is not a blank line to the tool";
    case NoteCode::kEmptyDecomposition:
      return "the decomposition has no component";
    case NoteCode::kDuplicateComponent:
      return "component " + number(note.item + 1) + " has the same names as the one on line " +
             number(note.earlierLine);
    case NoteCode::kBlankAtEnd:
      return names + (note.names.size() == 1 ? " has" : " have") +
             " a blank at the start or end, which is part of the name";
    case NoteCode::kNoArrow:
      return d + " has no " + code("->") + ": all its names are its right side";
    case NoteCode::kEmptySide:
      return d + " has nothing but blanks on a side of " + code("->");
    case NoteCode::kSeveralArrows:
      return d + " has more than one " + code("->");
    case NoteCode::kTrivialDependency:
      return d + " is trivial: its right side lies inside its left side";
    case NoteCode::kDuplicateDependency:
      return d + " has the same sides as the one on line " + number(note.earlierLine);
    case NoteCode::kNameInNoComponent: {
      std::string b;
      form_.pattern(b, 'b', "");
      // What `flag` means depends on the code: here, that the uncovered names alone make the test
      // lossy; for lines not read, that the count is full.
      return names + (note.names.size() == 1 ? " is" : " are") +
             " in no component, so its column is all " + b +
             (note.flag ? ", which alone makes the test lossy" : std::string());
    }
    case NoteCode::kLookAlikeNames:
      return names + " differ only by hidden characters or letter forms";
    case NoteCode::kLinesNotRead:
      return plural(note.count, "line", "lines") +
             " with text after the blank line that ends the dependencies, which are not read" +
             (note.flag ? std::string() : " (counted in part)");
  }
  // Reached only for a value outside the cases above. Leaving out a default label lets compilers
  // warn when a new code has no text.
  return std::string();
}
