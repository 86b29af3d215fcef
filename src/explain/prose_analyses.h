// The sections of the prose forms beside the verdict: the counterexample as
// tables (r, each projection, the spurious tuple with its witnesses, each
// dependency's check on r), the two-component test, dependency
// preservation and the notes on the input. Each says that it never changes
// the verdict where a reader might think so. They write through a
// ProseForm, so that Markdown and LaTeX say the same; the schema, layout,
// names and form must outlive the writer.

#ifndef LOSSLESS_JOIN_EXPLAIN_PROSE_ANALYSES_H_
#define LOSSLESS_JOIN_EXPLAIN_PROSE_ANALYSES_H_

#include <string>
#include <vector>

#include "explain/explained_schema.h"
#include "explain/layout.h"
#include "explain/prose_form.h"
#include "explain/prose_text.h"
#include "explain/writers.h"

class AnalysisProse {
 public:
  /// `names`: the display forms of the attributes, by tableau column.
  AnalysisProse(ProseForm& form, const ExplainedSchema& schema, const TableauLayout& layout,
                const DisplayNames& names);

  void counterexample(const Counterexample& counterexample, const ColumnSchema& columns,
                      const TableauView& chased) const;
  void twoComponents(const TwoComponentTest& test) const;
  void preservation(const Preservation& preservation) const;
  void notes(const InputNotes& notes) const;

 private:
  void relation(const Counterexample& counterexample, const TableauView& chased) const;
  void projection(const Projection& projection, Columns columns) const;
  void spurious(const Counterexample& counterexample, const ColumnSchema& columns) const;
  void checks(const Counterexample& counterexample) const;
  void skipped(const Preservation& preservation) const;
  std::string noteText(const InputNote& note) const;
  std::string itemText(const InputNote& note) const;
  std::string linesNotRead() const;
  /// `columns` as one code span of their names in display order, joined by commas.
  std::string namesOf(Columns columns) const;
  std::string code(std::string_view text) const;
  std::string letterA() const;
  std::string dependencyText(std::size_t d) const;

  ProseForm& form_;
  const ExplainedSchema& schema_;
  const TableauLayout& layout_;
  const DisplayNames& names_;
  const ProseTableaux tableaux_;
  const std::string r_;  // the relation's name, as a variable
};

#endif  // LOSSLESS_JOIN_EXPLAIN_PROSE_ANALYSES_H_
