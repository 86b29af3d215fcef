// The step sentences, the tableaux and the proof's sentences of the prose forms.

#include "explain/prose_text.h"

#include <algorithm>

#include "explain/display.h"
#include "explain/views.h"

// Turns chase steps, tableau views and the proof of a lossless verdict into English, with names
// and symbols marked up by the ProseForm given. StepSentences prepares the fixed wording once,
// then splices in the values of each step. ProseTableaux writes a complete view as a table and
// falls back to a summary, with a list of rows when changes are to be marked, for a view that is
// not. Rows, steps and dependencies count from zero in the data and from one in the sentences.
std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

StepSentences::StepSentences(const ExplainedSchema& schema, const DisplayNames& names,
                             const ProseForm& form)
    : form_(form) {
  // The index is the tableau column, not the display position, so append can look up step.column
  // without going through the layout.
  for (std::size_t k = 0; k < names.size(); ++k) {
    columnSpans_.emplace_back();
    form.code(columnSpans_.back(), names[k]);
  }
  for (std::size_t d = 0; d < schema.dependencyCount(); ++d) {
    const FunctionalDependency dependency = schema.dependency(d);
    std::string middle = " agree on ";
    // With no attribute on the left any two rows agree, and an empty code span would leave a hole
    // in the sentence, so words stand in for it.
    if (dependency.lhs.empty()) {
      middle += "the empty left side";
    } else {
      form.code(middle, displayNames(dependency.lhs, schema.utf8));
    }
    middle += "; by dependency ";
    appendNumber(middle, d + 1);
    middle += " (line ";
    appendNumber(middle, schema.dependencyLines[d]);
    middle += ", ";
    form.code(middle, displayDependency(dependency, schema.utf8));
    middle += ") their ";
    middles_.push_back(std::move(middle));
  }
}

// Joins the prepared middle and column name with the step's own values. The smaller row comes
// first whichever way the step recorded the pair: rows 4 and 1 print as "Rows 2 and 5". Adding a
// size_t one makes the sum in that type, even if row indices are narrower.
void StepSentences::append(std::string& out, const RecordedStep& step) const {
  out += "Rows ";
  appendNumber(out, std::min(step.row, step.otherRow) + std::size_t{1});
  out += " and ";
  appendNumber(out, std::max(step.row, step.otherRow) + std::size_t{1});
  out += middles_[step.dependency];
  out += columnSpans_[step.column];
  out += " cells become equal: ";
  form_.symbol(out, step.replaced, step.column);
  out += " becomes ";
  form_.symbol(out, step.by, step.column);
  out += " in ";
  appendNumber(out, step.cellsChanged);
  out += step.cellsChanged == 1 ? " cell." : " cells.";
}

ProseTableaux::ProseTableaux(ProseForm& form, const TableauLayout& layout,
                             const DisplayNames& names)
    : form_(form), layout_(layout), names_(names) {}

// Collects the rows before writing anything, because the legend stands above the table and its
// wording depends on whether some cell knows the step that changed it.
void ProseTableaux::write(const TableauView& view, bool marked, bool inItem) const {
  if (!view.complete) {
    writePartial(view, marked);
    return;
  }
  bool steps = false;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;
  for (const RowView& row : view.shown) {
    rows.emplace_back(row.row, std::vector<std::string>(row.cells.size()));
    std::size_t changed = 0;
    for (std::uint32_t p = 0; p < row.cells.size(); ++p) {
      CellMark mark;
      // row.changed lists display positions in ascending order and "changed" is a cursor into it,
      // so one pass over the cells finds all marks. With positions 1 and 3 listed, the cursor
      // moves on at p = 1 and again at p = 3; an unsorted list would lose marks. changedAt, when
      // filled, runs parallel to it.
      mark.changed = changed < row.changed.size() && row.changed[changed] == p;
      if (mark.changed && !row.changedAt.empty()) mark.step = row.changedAt[changed];
      steps = steps || mark.step != SIZE_MAX;
      changed += mark.changed;
      form_.cell(rows.back().second[p], row.cells[p], layout_.columnAt(p), mark);
    }
  }
  // Inside a list item the legend is left out, since it would be repeated after every step;
  // ProseWriter::steps explains the mark once before the list.
  if (marked && !inItem) {
    std::string legend = "Cells marked ";
    form_.markLegend(legend, steps);
    if (steps) {
      legend += " changed last in step ";
      form_.variable(legend, 'n');
      legend += '.';
    } else {
      legend += " changed in the chase.";
    }
    form_.paragraph(legend);
  }
  // A table in full has at most kFullTableauCells columns.
  std::vector<std::string> header;
  // Walks display positions as the cells do, so each name stands over its own column.
  for (std::size_t p = 0; p < view.columns; ++p) header.emplace_back(names_[layout_.columnAt(p)]);
  form_.table(header, rows, inItem);
}

void ProseTableaux::writePartial(const TableauView& view, bool marked) const {
  std::string text = "The tableau has " + plural(view.rows, "row", "rows") + " and " +
                     plural(view.columns, "column", "columns") + ", more than the " +
                     std::to_string(kFullTableauCells) + " cells shown in full.";
  // Without marks, as for the starting tableau, the size alone is reported and no row is listed.
  if (!marked) {
    form_.paragraph(text);
    return;
  }
  text += ' ' + plural(view.changedRows, "row has", "rows have") +
          " a changed cell. Rows that matter (cells marked ";
  // Asks for the mark without a step number, because rowText leaves the step of its marks unset.
  form_.markLegend(text, false);
  text += " changed in the chase):";
  form_.paragraph(text);
  form_.beginList(false);
  for (const RowView& row : view.shown) form_.item(0, rowText(row));
  form_.endList();
  if (view.changedRows > kChangedRowsShown) {
    form_.paragraph("Only the first " + std::to_string(kChangedRowsShown) +
                    " changed rows are listed.");
  }
}

// "row 2: `A0` a*, `S` a; `b2` in every other column (1 cell changed)"
std::string ProseTableaux::rowText(const RowView& row) const {
  // Names only the cells in row.entries and sums up the remaining columns by the one symbol
  // row.others. Changed cells are found with the same cursor as in write, so entries must also
  // come in ascending position.
  std::string text = "row " + std::to_string(row.row + 1) + ":";
  std::size_t changed = 0;
  for (std::size_t e = 0; e < row.entries.size(); ++e) {
    const auto [p, symbol] = row.entries[e];
    CellMark mark;
    mark.changed = changed < row.changed.size() && row.changed[changed] == p;
    changed += mark.changed;
    text += e == 0 ? " " : ", ";
    form_.code(text, names_[layout_.columnAt(p)]);
    text += ' ';
    form_.cell(text, symbol, layout_.columnAt(p), mark);
  }
  text += row.entries.empty() ? " " : "; ";
  // In the row notation the symbol reads the same in each column, so column 0 can stand for them
  // all. Otherwise the column is part of the symbol and a pattern with the variable j is written,
  // which is why the sentence later ends in "column j".
  if (layout_.notation() == Notation::kRows) {
    form_.symbol(text, row.others, 0);
  } else if (row.others == kDistinguishedSymbol) {
    form_.pattern(text, 'a', "j");
  } else {
    // The value is printed as it is, without the one that is added to row indices: 12 gives the
    // subscript "12,j" with the comma and "12j" without.
    form_.pattern(text, 'b', std::to_string(row.others) + (layout_.commaInSymbols() ? ",j" : "j"));
  }
  text += row.entries.empty() ? " in every column" : " in every other column";
  if (layout_.notation() == Notation::kTextbook) {
    text += ' ';
    form_.variable(text, 'j');
  }
  return text + " (" + plural(row.changedCells, "cell", "cells") + " changed)";
}

namespace {

// Where the list of steps marks the proof's steps, as far as it lists them.
std::string markSentence(const ProseForm& form, std::size_t proofSize, std::size_t listed,
                         std::size_t maxSteps) {
  if (listed == proofSize) {
    return proofSize == 1 ? " It is marked (proof) in the list of steps."
                          : " They are marked (proof) in the list of steps.";
  }
  // Reached when the list is cut before the proof ends. For proof positions 1, 4 and 9 with a
  // limit of 5, two are listed and the text says that the list stops after step 5; with a limit of
  // 1 none is, and it says that the list stops before them.
  std::string text = listed == 0 ? " The list of steps stops before them ("
                                 : " Those listed are marked (proof); the list stops after step " +
                                       std::to_string(maxSteps) + " (";
  form.code(text, "--max-steps " + std::to_string(maxSteps));
  return text + ").";
}

}  // namespace

std::string proofSentences(const ProseForm& form, const Verdict& verdict) {
  const std::vector<std::size_t>& proof = verdict.proofSteps;
  const std::string row = std::to_string(verdict.proofRow + 1);
  std::string text;
  if (proof.size() == 1) {
    text =
        "The proof is step " + std::to_string(proof[0] + 1) +
        (verdict.stepCount == 1 ? ", the only step"
                                : ", one of the " + std::to_string(verdict.stepCount) + " steps") +
        ": it alone makes row " + row + " all ";
  } else {
    // Two of two steps read "both steps", three of three "all 3 steps", and three out of seven "3
    // of the 7 steps".
    text = "The proof keeps " +
           (proof.size() == 2 && verdict.stepCount == 2 ? std::string("both steps")
            : proof.size() == verdict.stepCount ? "all " + std::to_string(proof.size()) + " steps"
                                                : std::to_string(proof.size()) + " of the " +
                                                      plural(verdict.stepCount, "step", "steps")) +
           ":";
    for (std::size_t i = 0; i < proof.size(); ++i) {
      text += i == 0 ? " " : ", ";
      appendNumber(text, proof[i] + 1);
    }
    text += ". In this order they alone make row " + row + " all ";
  }
  form.pattern(text, 'a', "");
  text += '.';
  // Counts the proof steps whose position is below maxSteps, by binary search, so proofSteps must
  // be in ascending order. Positions 1, 4 and 9 with a limit of 5 give 2.
  const std::size_t listed = static_cast<std::size_t>(
      std::lower_bound(proof.begin(), proof.end(), verdict.maxSteps) - proof.begin());
  return text + markSentence(form, proof.size(), listed, verdict.maxSteps);
}
