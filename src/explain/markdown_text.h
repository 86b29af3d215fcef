// Pieces of the Markdown form that keep state of their own: the sentence of
// a chase step, with its fixed parts made once per dependency and column,
// and tableaux as aligned text in a fenced block (or, when too large, as the
// rows that matter), with a fence longer than any run of backticks in the
// names. Both keep references to the schema, which must outlive them.

#ifndef LOSSLESS_JOIN_EXPLAIN_MARKDOWN_TEXT_H_
#define LOSSLESS_JOIN_EXPLAIN_MARKDOWN_TEXT_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "explain/explained_schema.h"
#include "explain/proof_forest.h"
#include "explain/writers.h"

/// `text` as a Markdown code span that shows it exactly, backticks included.
std::string codeSpan(std::string_view text);

/// "1 row", "2 rows": `count` and the word for it.
std::string plural(std::size_t count, const char* one, const char* many);

/// The sentence of a step: "Rows 1 and 2 agree on `B`; by dependency 1 (line 4, `B->C`)
/// their `C` cells become equal: `b1` becomes `a` in 1 cell."
class StepSentences {
 public:
  /// `names`: the display forms of the attributes, by column.
  StepSentences(const ExplainedSchema& schema, const std::vector<std::string>& names);

  /// Appends the sentence of `step` to `out`.
  void append(std::string& out, const RecordedStep& step) const;

 private:
  std::vector<std::string> columnSpans_;  // by column: the name as a code span
  std::vector<std::string> middles_;      // by dependency: the sentence from " agree on"
};

/// Writes tableau views: in full as aligned columns, in part as a list of rows.
class TableauText {
 public:
  /// `names`: the display forms of the attributes, by column; kept by reference.
  explicit TableauText(const std::vector<std::string>& names);

  /// Writes `view`; `marked`: the final tableau, whose changed cells are marked `*`.
  void write(std::ostream& out, const TableauView& view, bool marked) const;

 private:
  void writeFull(std::ostream& out, const TableauView& view, bool marked) const;
  void writePartial(std::ostream& out, const TableauView& view, bool marked) const;

  const std::vector<std::string>& names_;
  std::string fence_;
};

#endif  // LOSSLESS_JOIN_EXPLAIN_MARKDOWN_TEXT_H_
