// Pieces of the prose forms that keep state of their own or are long: the
// sentence of a chase step, with its fixed parts made once per dependency
// and column, the tableaux (in full as a table, in part as the rows that
// matter), and the sentences of the proof. All write through a ProseForm, so
// that Markdown and LaTeX say the same; they keep references to the schema,
// the layout, the names and the form, which must outlive them.

#ifndef LOSSLESS_JOIN_EXPLAIN_PROSE_TEXT_H_
#define LOSSLESS_JOIN_EXPLAIN_PROSE_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "explain/explained_schema.h"
#include "explain/layout.h"
#include "explain/proof_forest.h"
#include "explain/prose_form.h"
#include "explain/writers.h"

/// "1 row", "2 rows": `count` and the word for it.
std::string plural(std::size_t count, const char* one, const char* many);

/// The sentence of a step: "Rows 1 and 2 agree on `B`; by dependency 1 (line 4, `B->C`)
/// their `C` cells become equal: `b1` becomes `a` in 1 cell."
class StepSentences {
 public:
  /// `names`: the display forms of the attributes, by tableau column.
  StepSentences(const ExplainedSchema& schema, const DisplayNames& names, const ProseForm& form);

  /// Appends the sentence of `step` to `out`.
  void append(std::string& out, const RecordedStep& step) const;

 private:
  const ProseForm& form_;
  std::vector<std::string> columnSpans_;  // by column: the name as code
  std::vector<std::string> middles_;      // by dependency: the sentence from " agree on"
};

/// Writes tableau views: in full as a table, in part as a list of the rows that matter.
class ProseTableaux {
 public:
  /// `names`: the display forms of the attributes, by tableau column.
  ProseTableaux(ProseForm& form, const TableauLayout& layout, const DisplayNames& names);

  /// Writes `view`; `marked`: a tableau whose changed cells are marked, with a legend unless
  /// `inItem` (the tableau after a step, inside its item).
  void write(const TableauView& view, bool marked, bool inItem = false) const;

 private:
  void writePartial(const TableauView& view, bool marked) const;
  std::string rowText(const RowView& row) const;

  ProseForm& form_;
  const TableauLayout& layout_;
  const DisplayNames& names_;
};

/// The sentences after the verdict's first one for a lossless verdict with at least one step
/// in its proof: which steps, and where the list marks them.
std::string proofSentences(const ProseForm& form, const Verdict& verdict);

#endif  // LOSSLESS_JOIN_EXPLAIN_PROSE_TEXT_H_
