// The step sentences and the tableaux of the Markdown form.

#include "explain/markdown_text.h"

#include <algorithm>

#include "explain/display.h"
#include "explain/explain.h"

namespace {

// The longest run of backticks in `text`.
std::size_t longestBacktickRun(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    run = c == '`' ? run + 1 : 0;
    // Updated at every character, not when a run ends, so a run that reaches the end of the text
    // counts too.
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace

// A fence one backtick longer than any run inside cannot be closed early by the text: a longest
// run of 2 gives a fence of 3. A backtick at either end would merge with the fence, so a blank is
// put on both sides, which Markdown strips again when it renders the span.
std::string codeSpan(std::string_view text) {
  const std::string fence(longestBacktickRun(text) + 1, '`');
  const bool pad = !text.empty() && (text.front() == '`' || text.back() == '`');
  return fence + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + fence;
}

// Zero takes the plural, as in "0 rows". The words may be phrases, such as "row has" and "rows
// have".
std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

StepSentences::StepSentences(const ExplainedSchema& schema, const std::vector<std::string>& names) {
  for (const std::string& name : names) columnSpans_.push_back(codeSpan(name));
  for (std::size_t d = 0; d < schema.dependencies.size(); ++d) {
    const FunctionalDependency& dependency = schema.dependencies[d];
    // Starts and ends with a blank because append puts a row number right before it and the
    // column's code span right after it.
    std::string middle = " agree on ";
    middle += dependency.lhs.empty() ? std::string("the empty left side")
                                     : codeSpan(displayNames(dependency.lhs, schema.utf8));
    middle += "; by dependency ";
    appendNumber(middle, d + 1);
    middle += " (line ";
    appendNumber(middle, schema.dependencyLines[d]);
    middle += ", ";
    middle += codeSpan(displayDependency(dependency, schema.utf8));
    middle += ") their ";
    middles_.push_back(std::move(middle));
  }
}

void StepSentences::append(std::string& out, const RecordedStep& step) const {
  out += "Rows ";
  // The smaller row comes first whichever way round the step holds them: rows 4 and 1, counted
  // from 0, print as "Rows 2 and 5".
  appendNumber(out, std::min(step.row, step.otherRow) + std::size_t{1});
  out += " and ";
  appendNumber(out, std::max(step.row, step.otherRow) + std::size_t{1});
  // This lookup and the next are unchecked, so the step must come from a chase of the schema and
  // names given to the constructor.
  out += middles_[step.dependency];
  out += columnSpans_[step.column];
  out += " cells become equal: `";
  appendSymbol(out, step.replaced);
  out += "` becomes `";
  appendSymbol(out, step.by);
  out += "` in ";
  appendNumber(out, step.cellsChanged);
  out += step.cellsChanged == 1 ? " cell." : " cells.";
}

TableauText::TableauText(const std::vector<std::string>& names) : names_(names) {
  std::size_t backticks = 0;
  for (const std::string& name : names) backticks = std::max(backticks, longestBacktickRun(name));
  // Three backticks are the shortest fence Markdown accepts; a name with a run of 3 raises it to
  // 4.
  fence_ = std::string(std::max<std::size_t>(3, backticks + 1), '`');
}

void TableauText::write(std::ostream& out, const TableauView& view, bool marked) const {
  if (view.complete) {
    writeFull(out, view, marked);
  } else {
    writePartial(out, view, marked);
  }
}

void TableauText::writeFull(std::ostream& out, const TableauView& view, bool marked) const {
  if (marked) out << "Cells marked `*` changed in the chase.\n\n";
  // Each column as wide as its widest entry, two blanks between columns.
  std::vector<std::string> header = {"row"};
  header.insert(header.end(), names_.begin(), names_.end());
  std::vector<std::vector<std::string>> lines = {header};
  for (const RowView& row : view.shown) {
    std::vector<std::string> line = {std::to_string(row.row + 1)};
    for (std::size_t k = 0; k < row.cells.size(); ++k) line.push_back(symbolText(row.cells[k]));
    // Column k sits at k + 1 because the row number takes the first place. The stars go in before
    // the widths are measured, so that a starred entry counts with its star.
    for (const std::uint32_t k : row.changed) line[k + 1] += '*';
    lines.push_back(std::move(line));
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& line : lines) {
    for (std::size_t k = 0; k < line.size(); ++k) {
      widths[k] = std::max(widths[k], displayWidth(line[k]));
    }
  }
  out << fence_ << "text\n";
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t k = 0; k < line.size(); ++k) {
      text += line[k];
      // The column is at least as wide as this entry, so the subtraction cannot wrap: an entry 2
      // wide in a column 5 wide gets 3 + 2 blanks. The last column is not padded, which avoids
      // trailing blanks.
      if (k + 1 < line.size()) text.append(widths[k] - displayWidth(line[k]) + 2, ' ');
    }
    out << text << '\n';
  }
  out << fence_ << "\n\n";
}

void TableauText::writePartial(std::ostream& out, const TableauView& view, bool marked) const {
  out << "The tableau has " << plural(view.rows, "row", "rows") << " and "
      << plural(view.columns, "column", "columns") << ", more than the " << kFullTableauCells
      << " cells shown in full.";
  if (!marked) {
    out << "\n\n";
    return;
  }
  out << ' ' << plural(view.changedRows, "row has", "rows have")
      << " a changed cell. Rows that matter (cells marked `*` changed in the chase):\n\n";
  for (const RowView& row : view.shown) {
    out << "- row " << row.row + 1 << ':';
    std::size_t changed = 0;
    for (std::size_t e = 0; e < row.entries.size(); ++e) {
      const auto [k, symbol] = row.entries[e];
      // The counter is a cursor into row.changed that moves only on a match, so those columns must
      // come in the order of the entries: entries for columns 0, 2 and 5 with changed columns 2
      // and 5 star the last two.
      const bool isChanged = changed < row.changed.size() && row.changed[changed] == k;
      changed += isChanged;
      out << (e == 0 ? " " : ", ") << codeSpan(names_[k]) << " " << symbolText(symbol)
          << (isChanged ? "*" : "");
    }
    out << (row.entries.empty() ? " `" : "; `") << symbolText(row.others) << "` in "
        << (row.entries.empty() ? "every column" : "every other column") << " ("
        << plural(row.changedCells, "cell", "cells") << " changed)\n";
  }
  if (view.changedRows > kChangedRowsShown) {
    out << "\nOnly the first " << kChangedRowsShown << " changed rows are listed.\n";
  }
  out << '\n';
}
