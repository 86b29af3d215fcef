// The Markdown form, written to read well in a terminal as it is: names in
// code spans, tableaux as aligned text in fenced blocks, steps as a numbered
// list with one sentence each.

#include <algorithm>
#include <string>
#include <string_view>

#include "explain.h"
#include "explain_names.h"
#include "explain_writers.h"

namespace {

// The longest run of backticks in `text`.
std::size_t longestBacktickRun(std::string_view text) {
  // Each character other than a backtick resets the run, so "a``b`" gives 2 and a text without
  // backticks gives 0.
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// `text` as a Markdown code span that shows it exactly, backticks included.
std::string codeSpan(std::string_view text) {
  // A code span ends at the first backtick run as long as its opening one, so one more than the
  // longest run inside cannot be closed early: a`b gets a fence of two.
  const std::string fence(longestBacktickRun(text) + 1, '`');
  // A backtick at either end would merge with the fence and lengthen it; Markdown strips the one
  // blank added on each side when it renders the span.
  const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  return fence + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + fence;
}

// Only a count of exactly 1 takes `one`, so zero reads "0 dependencies". The forms may carry a
// verb too, as "row has" and "rows have" do.
std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Calls must come as begin(), then step() for each step listed, then end(), since each continues
// the text where the last one stopped. Texts that depend only on the schema are built once in the
// constructor, so that a step only joins ready pieces and numbers.
class MarkdownWriter : public ExplanationWriter {
 public:
  MarkdownWriter(std::ostream& out, const ExplainedSchema& schema, std::size_t maxSteps)
      : out_(out), schema_(schema), maxSteps_(maxSteps) {
    std::size_t backticks = 0;
    for (const AttributeName& name : schema.attributes) {
      names_.push_back(displayName(name, schema.utf8));
      backticks = std::max(backticks, longestBacktickRun(names_.back()));
    }
    // The names stand in the header line of the fenced tableaux, so the fence is longer than any
    // backtick run in them, and at least the three that Markdown needs: a run of three in a name
    // gives a fence of four.
    fence_ = std::string(std::max<std::size_t>(3, backticks + 1), '`');
    for (const std::string& name : names_) columnSpans_.push_back(codeSpan(name));
    // stepMiddles_ is indexed by dependency as RecordedStep::dependency is, from 0, while the
    // number shown counts from 1. Each text ends in "their ", ready for the column's span.
    for (std::size_t d = 0; d < schema.dependencies.size(); ++d) {
      const FunctionalDependency& dependency = schema.dependencies[d];
      std::string middle = " agree on ";
      // Any two rows agree on an empty left side; words stand in for it because there is no name
      // to put in a code span.
      middle += dependency.lhs.empty() ? std::string("the empty left side")
                                       : codeSpan(displayNames(dependency.lhs, schema.utf8));
      middle += "; by dependency ";
      appendNumber(middle, d + 1);
      middle += " (line ";
      appendNumber(middle, schema.dependencyLines[d]);
      middle += ", ";
      middle += codeSpan(displayDependency(dependency, schema.utf8));
      middle += ") their ";
      stepMiddles_.push_back(std::move(middle));
    }
  }

  // The heading of the steps is written here already, so that step() can add list items directly
  // below it.
  void begin(const TableauView& start) override {
    out_ << "# Lossless-join test, step by step\n\n";
    writeSchema();
    out_ << "## Starting tableau\n\n"
         << "Row i holds `a` in the columns of component i and `b<i>` in the others.\n\n";
    writeTableau(start, false);
    out_ << "## Steps\n\n";
  }

  // `position` counts from 0 and the list from 1. The limit maxSteps_ is not checked here: end()
  // reports every step after the first maxSteps_ as not shown, so the caller must pass no more
  // than those.
  void step(std::size_t position, const RecordedStep& step) override {
    line_.clear();
    appendNumber(line_, position + 1);
    line_ += ". ";
    appendSentence(line_, step);
    line_ += '\n';
    out_ << line_;
  }

  // `stepCount` counts all steps taken, listed or not. `steps` is indexed by the positions in
  // verdict.proofSteps, so it must reach the proof steps that are written out, even those past the
  // listed ones.
  void end(std::size_t stepCount, const TableauView& chased, const Verdict& verdict,
           const std::vector<RecordedStep>& steps) override {
    if (stepCount == 0) {
      out_ << "No step: no two rows agree on the left side of a dependency and differ on its "
              "right side.\n";
    } else if (stepCount > maxSteps_) {
      // With a limit of 10 and 25 steps this reads "Steps 11 to 25 of 25". The newline first ends
      // the numbered list; with a limit of 0 there is no list, and the heading has left its blank
      // line.
      out_ << (maxSteps_ == 0 ? "" : "\n") << "Steps " << maxSteps_ + 1 << " to " << stepCount
           << " of " << stepCount << " are not shown (`--max-steps " << maxSteps_ << "`).\n";
    }
    out_ << "\n## Final tableau\n\n";
    writeTableau(chased, true);
    out_ << "## Verdict\n\n";
    if (verdict.lossless) {
      writeProof(stepCount, verdict, steps);
    } else {
      writeCounterexample(chased.rows);
    }
  }

 private:
  void writeSchema() {
    const std::size_t components = schema_.decomposition.size();
    const std::size_t dependencies = schema_.dependencies.size();
    out_ << "## Schema\n\n"
         << plural(components, "component", "components") << ", "
         << plural(names_.size(), "attribute", "attributes") << ", "
         << plural(dependencies, "dependency", "dependencies") << ".\n\n";
    if (!names_.empty()) {
      out_ << "Attributes, one column each, in byte order:";
      for (std::size_t k = 0; k < names_.size(); ++k) {
        out_ << (k == 0 ? " " : ", ") << codeSpan(names_[k]);
      }
      out_ << ".\n\n";
    }
    if (components > 0) out_ << "Components, one row each:\n\n";
    for (std::size_t i = 0; i < components; ++i) {
      out_ << "- row " << i + 1 << " (line " << schema_.componentLines[i]
           << "): " << codeSpan(displayNames(schema_.decomposition[i], schema_.utf8)) << '\n';
    }
    // The blank line closes the list, so that what follows is not taken into its last item.
    if (components > 0) out_ << '\n';
    if (dependencies > 0) out_ << "Dependencies:\n\n";
    for (std::size_t d = 0; d < dependencies; ++d) {
      out_ << "- dependency " << d + 1 << " (line " << schema_.dependencyLines[d]
           << "): " << codeSpan(displayDependency(schema_.dependencies[d], schema_.utf8)) << '\n';
    }
    if (dependencies > 0) out_ << '\n';
  }

  // "Rows 1 and 2 agree on `B`; by dependency 1 (line 4, `B->C`) their `C` cells become
  // equal: `b1` becomes `a` in 1 cell."
  void appendSentence(std::string& out, const RecordedStep& step) const {
    out += "Rows ";
    // The lower row is named first, whichever of the two the step recorded as `row`. The
    // std::size_t one makes the addition at least that wide, so a narrower row index cannot wrap.
    appendNumber(out, std::min(step.row, step.otherRow) + std::size_t{1});
    out += " and ";
    appendNumber(out, std::max(step.row, step.otherRow) + std::size_t{1});
    out += stepMiddles_[step.dependency];
    out += columnSpans_[step.column];
    out += " cells become equal: `";
    appendSymbol(out, step.replaced);
    out += "` becomes `";
    appendSymbol(out, step.by);
    out += "` in ";
    appendNumber(out, step.cellsChanged);
    out += step.cellsChanged == 1 ? " cell." : " cells.";
  }

  // `marked` adds the legend for changed cells and is false for the starting tableau, where no
  // step has been made.
  void writeTableau(const TableauView& view, bool marked) {
    if (!view.complete) {
      writePartialTableau(view, marked);
      return;
    }
    if (marked) out_ << "Cells marked `*` changed in the chase.\n\n";
    // Each column as wide as its widest entry, two blanks between columns.
    std::vector<std::string> header = {"row"};
    header.insert(header.end(), names_.begin(), names_.end());
    std::vector<std::vector<std::string>> lines = {header};
    for (const RowView& row : view.shown) {
      std::vector<std::string> line = {std::to_string(row.row + 1)};
      for (std::size_t k = 0; k < row.cells.size(); ++k) line.push_back(symbolText(row.cells[k]));
      // Cell 0 of a line is the row number, so column k is at k + 1. The marks go on before the
      // widths are measured, so that they count in the alignment.
      for (const std::uint32_t k : row.changed) line[k + 1] += '*';
      lines.push_back(std::move(line));
    }
    // There is one width for each header cell, so a row must not have more cells than there are
    // columns.
    std::vector<std::size_t> widths(header.size(), 0);
    for (const auto& line : lines) {
      for (std::size_t k = 0; k < line.size(); ++k) {
        widths[k] = std::max(widths[k], displayWidth(line[k]));
      }
    }
    out_ << fence_ << "text\n";
    for (const auto& line : lines) {
      std::string text;
      for (std::size_t k = 0; k < line.size(); ++k) {
        text += line[k];
        // Padding goes by display width, not bytes, so that names outside ASCII line up. A cell of
        // width 2 in a column of width 5 gets 3 + 2 blanks; the last cell gets none, which avoids
        // trailing blanks.
        if (k + 1 < line.size()) text.append(widths[k] - displayWidth(line[k]) + 2, ' ');
      }
      out_ << text << '\n';
    }
    out_ << fence_ << "\n\n";
  }

  void writePartialTableau(const TableauView& view, bool marked) {
    out_ << "The tableau has " << plural(view.rows, "row", "rows") << " and "
         << plural(view.columns, "column", "columns") << ", more than the " << kFullTableauCells
         << " cells shown in full.";
    // Without marks only the size is told; rows are listed just for the final tableau.
    if (!marked) {
      out_ << "\n\n";
      return;
    }
    out_ << ' ' << plural(view.changedRows, "row has", "rows have")
         << " a changed cell. Rows that matter (cells marked `*` changed in the chase):\n\n";
    for (const RowView& row : view.shown) {
      out_ << "- row " << row.row + 1 << ':';
      // `changed` is a cursor into row.changed, moved on at each match. This needs entries and
      // changed positions both ascending, and an entry for every changed position, or the cursor
      // would stick: with entries at 1, 4, 7 and changes at 4, 7, it moves at 4 and again at 7.
      std::size_t changed = 0;
      for (std::size_t e = 0; e < row.entries.size(); ++e) {
        const auto [k, symbol] = row.entries[e];
        const bool isChanged = changed < row.changed.size() && row.changed[changed] == k;
        changed += isChanged;
        out_ << (e == 0 ? " " : ", ") << codeSpan(names_[k]) << " " << symbolText(symbol)
             << (isChanged ? "*" : "");
      }
      // The cells without an entry share the one symbol row.others, so a single phrase covers
      // them; with no entries it covers the whole row.
      out_ << (row.entries.empty() ? " `" : "; `") << symbolText(row.others) << "` in "
           << (row.entries.empty() ? "every column" : "every other column") << " ("
           << plural(row.changedCells, "cell", "cells") << " changed)\n";
    }
    if (view.changedRows > kChangedRowsShown) {
      out_ << "\nOnly the first " << kChangedRowsShown << " changed rows are listed.\n";
    }
    out_ << '\n';
  }

  void writeProof(std::size_t stepCount, const Verdict& verdict,
                  const std::vector<RecordedStep>& steps) {
    const std::size_t row = verdict.proofRow + 1;
    out_ << "**" << decodedText(kLosslessWord) << "** (lossless): row " << row
         << " holds only `a`.\n\n";
    const std::vector<std::size_t>& proof = verdict.proofSteps;
    // A lossless verdict with no proof steps means the row was all `a` before the chase.
    if (proof.empty()) {
      out_ << "Row " << row << " holds only `a` from the start: no step is needed.\n";
      return;
    }
    out_ << "The proof keeps " << proof.size() << " of the " << plural(stepCount, "step", "steps")
         << ":";
    // Every step number of the proof is given, whatever the limit; maxSteps_ cuts only the
    // sentences below. With a limit of 3, a proof of 5 steps lists 5 numbers, writes 3 sentences
    // and says that 2 are not shown.
    for (std::size_t i = 0; i < proof.size(); ++i) out_ << (i == 0 ? " " : ", ") << proof[i] + 1;
    out_ << ". In this order they alone make row " << row << " all `a`:\n\n";
    for (std::size_t i = 0; i < proof.size() && i < maxSteps_; ++i) {
      line_ = "- step ";
      appendNumber(line_, proof[i] + 1);
      line_ += ": ";
      appendSentence(line_, steps[proof[i]]);
      line_ += '\n';
      out_ << line_;
    }
    if (proof.size() > maxSteps_) {
      out_ << (maxSteps_ == 0 ? "" : "\n") << "The other " << proof.size() - maxSteps_
           << " steps of the proof are not shown (`--max-steps " << maxSteps_ << "`).\n";
    }
  }

  void writeCounterexample(std::size_t rows) {
    out_ << "**" << decodedText(kLossyWord) << "** (lossy): no row holds only `a`.\n\n";
    // An empty decomposition is lossy too, but has no tuples to offer as a counterexample, so it
    // gets its own explanation.
    if (rows == 0) {
      out_ << "The decomposition has no component, so there is no row to become all `a`.\n";
      return;
    }
    // The all-`a` tuple is in the join because row i starts with `a` in all columns of component i
    // and the chase never replaces an `a`, so each projection holds its part of that tuple.
    out_ << "The final tableau, read as a relation with one tuple per row, satisfies every "
            "dependency, while the join of its projections on the components contains the "
            "all-`a` tuple, which it lacks: a counterexample.\n";
  }

  std::ostream& out_;
  const ExplainedSchema& schema_;
  const std::size_t maxSteps_;
  std::vector<std::string> names_;        // display forms, by column
  std::vector<std::string> columnSpans_;  // the same as code spans
  std::vector<std::string> stepMiddles_;  // by dependency: a step's sentence from " agree on"
  std::string fence_;
  // Kept as a member so that its storage is reused from one step to the next.
  std::string line_;  // the line being written
};

}  // namespace

// The writer keeps references to `out` and `schema`, so both must outlive it.
std::unique_ptr<ExplanationWriter> markdownWriter(std::ostream& out, const ExplainedSchema& schema,
                                                  std::size_t maxSteps) {
  return std::make_unique<MarkdownWriter>(out, schema, maxSteps);
}
