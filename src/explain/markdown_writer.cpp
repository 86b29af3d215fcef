// The Markdown form, written to read well in a terminal as it is: names in
// code spans, tableaux as aligned text in fenced blocks, steps as a numbered
// list with one sentence each.

#include <string>

#include "core/verdict.h"
#include "explain/display.h"
#include "explain/explain.h"
#include "explain/markdown_text.h"
#include "explain/writers.h"

namespace {

// Writes the explanation of a chase to a stream as Markdown, section by section. begin writes the
// schema and the starting tableau and leaves the Steps section open, step adds one numbered
// sentence per call, and end closes that section and writes the final tableau and the verdict, so
// the calls must come in that order. step writes whatever it is given; the step limit serves end,
// which tells the steps left out and cuts the proof's sentences at it. One list of display names,
// made at construction, serves the sentences, the tableaux and the schema section alike.
class MarkdownWriter : public ExplanationWriter {
 public:
  MarkdownWriter(std::ostream& out, const ExplainedSchema& schema, std::size_t maxSteps)
      : out_(out),
        schema_(schema),
        maxSteps_(maxSteps),
        names_(displayNamesOf(schema)),
        sentences_(schema, names_),
        tableaux_(names_) {}

  void begin(const TableauView& start) override {
    out_ << "# Lossless-join test, step by step\n\n";
    writeSchema();
    out_ << "## Starting tableau\n\n"
         << "Row i holds `a` in the columns of component i and `b<i>` in the others.\n\n";
    tableaux_.write(out_, start, false);
    out_ << "## Steps\n\n";
  }

  void step(std::size_t position, const RecordedStep& step) override {
    line_.clear();
    appendNumber(line_, position + 1);
    line_ += ". ";
    sentences_.append(line_, step);
    line_ += '\n';
    out_ << line_;
  }

  void end(std::size_t stepCount, const TableauView& chased, const Verdict& verdict,
           const std::vector<RecordedStep>& steps) override {
    if (stepCount == 0) {
      out_ << "No step: no two rows agree on the left side of a dependency and differ on its "
              "right side.\n";
    } else if (stepCount > maxSteps_) {
      // With a limit of 10 and 25 steps this reads "Steps 11 to 25 of 25". The line break in front
      // ends the numbered list; with a limit of 0 there is no list to end.
      out_ << (maxSteps_ == 0 ? "" : "\n") << "Steps " << maxSteps_ + 1 << " to " << stepCount
           << " of " << stepCount << " are not shown (`--max-steps " << maxSteps_ << "`).\n";
    }
    out_ << "\n## Final tableau\n\n";
    tableaux_.write(out_, chased, true);
    out_ << "## Verdict\n\n";
    if (verdict.lossless) {
      writeProof(stepCount, verdict, steps);
    } else {
      writeCounterexample(chased.rows);
    }
  }

 private:
  // Static, and handed the schema, because it runs in the constructor's initializer list while
  // later members are not yet built. Following schema.attributes makes index k the name of column
  // k.
  static std::vector<std::string> displayNamesOf(const ExplainedSchema& schema) {
    std::vector<std::string> names;
    for (const AttributeName& name : schema.attributes) {
      names.push_back(displayName(name, schema.utf8));
    }
    return names;
  }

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
    // The blank line keeps the next paragraph from being read as part of the last item.
    if (components > 0) out_ << '\n';
    if (dependencies > 0) out_ << "Dependencies:\n\n";
    for (std::size_t d = 0; d < dependencies; ++d) {
      out_ << "- dependency " << d + 1 << " (line " << schema_.dependencyLines[d]
           << "): " << codeSpan(displayDependency(schema_.dependencies[d], schema_.utf8)) << '\n';
    }
    if (dependencies > 0) out_ << '\n';
  }

  void writeProof(std::size_t stepCount, const Verdict& verdict,
                  const std::vector<RecordedStep>& steps) {
    const std::size_t row = verdict.proofRow + 1;
    out_ << "**" << decodedText(kLosslessWord) << "** (lossless): row " << row
         << " holds only `a`.\n\n";
    const std::vector<std::size_t>& proof = verdict.proofSteps;
    if (proof.empty()) {
      out_ << "Row " << row << " holds only `a` from the start: no step is needed.\n";
      return;
    }
    out_ << "The proof keeps " << proof.size() << " of the " << plural(stepCount, "step", "steps")
         << ":";
    for (std::size_t i = 0; i < proof.size(); ++i) out_ << (i == 0 ? " " : ", ") << proof[i] + 1;
    out_ << ". In this order they alone make row " << row << " all `a`:\n\n";
    // The numbers above cover the whole proof, but only its first maxSteps_ steps get a sentence.
    // These may lie past the steps listed earlier: with a limit of 2, a proof of steps 1 and 8
    // still spells out step 8. So the vector of steps must hold those past the limit too.
    for (std::size_t i = 0; i < proof.size() && i < maxSteps_; ++i) {
      line_ = "- step ";
      appendNumber(line_, proof[i] + 1);
      line_ += ": ";
      sentences_.append(line_, steps[proof[i]]);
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
    if (rows == 0) {
      out_ << "The decomposition has no component, so there is no row to become all `a`.\n";
      return;
    }
    // The join has that tuple because row i holds a in the columns of component i, so its
    // projection there is all a, and these projections join. For components AB and BC, rows 1 and
    // 2 give (a, a) each, which join to (a, a, a).
    out_ << "The final tableau, read as a relation with one tuple per row, satisfies every "
            "dependency, while the join of its projections on the components contains the "
            "all-`a` tuple, which it lacks: a counterexample.\n";
  }

  std::ostream& out_;
  const ExplainedSchema& schema_;
  const std::size_t maxSteps_;
  // Must stay declared before sentences_ and tableaux_: members are built in order of declaration,
  // both read this list in their constructors, and tableaux_ keeps a reference to it.
  const std::vector<std::string> names_;  // display forms, by column
  const StepSentences sentences_;
  const TableauText tableaux_;
  std::string line_;  // the line being written
};

}  // namespace

std::unique_ptr<ExplanationWriter> markdownWriter(std::ostream& out, const ExplainedSchema& schema,
                                                  std::size_t maxSteps) {
  return std::make_unique<MarkdownWriter>(out, schema, maxSteps);
}
