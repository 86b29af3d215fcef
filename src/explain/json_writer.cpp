// The JSON form: one document, two-blank indentation, one array element per
// line (a step with its tableau takes several). Every string is a display
// form or a fixed text, so it is valid UTF-8; the raw bytes of each
// attribute name are given in hex beside it. Every index is 1-based; columns
// count in the display order, and each attribute also gives its place in
// file order and in byte order.

#include <algorithm>
#include <string>
#include <string_view>

#include "core/verdict.h"
#include "explain/display.h"
#include "explain/views.h"
#include "explain/writers.h"

namespace {

std::string jsonString(std::string_view text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20) {
      out += "\\u00";
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out + "\"";
}

std::string hexOf(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

// `items` as a JSON array on one line, each item written by `write`.
template <typename Items, typename Write>
std::string inlineArray(const Items& items, Write write) {
  std::string out = "[";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    out += write(item);
  }
  return out + "]";
}

std::string number(std::size_t n) { return std::to_string(n); }
std::string plusOne(std::size_t n) { return std::to_string(n + 1); }

// A symbol of tableau column `column` as a JSON string.
std::string symbolString(const TableauLayout& layout, Symbol symbol, std::uint32_t column) {
  std::string out = "\"";
  layout.appendSymbol(out, symbol, column);
  return out + '"';
}

// The symbol of every other cell of a row shown in part: in the textbook notation with the
// column as <j>.
std::string othersString(const TableauLayout& layout, Symbol others) {
  if (layout.notation() == Notation::kRows) return symbolString(layout, others, 0);
  if (others == kDistinguishedSymbol) return "\"a<j>\"";
  return "\"b" + std::to_string(others) + (layout.commaInSymbols() ? ",<j>\"" : "<j>\"");
}

std::string rowObject(const TableauLayout& layout, const RowView& row, bool complete, bool marked) {
  std::string out = "{\"row\": " + plusOne(row.row);
  if (complete) {
    std::uint32_t p = 0;
    out += ", \"cells\": " + inlineArray(row.cells, [&](Symbol s) {
             return symbolString(layout, s, layout.columnAt(p++));
           });
  } else {
    out += ", \"others\": " + othersString(layout, row.others) + ", \"entries\": " +
           inlineArray(row.entries, [&](const std::pair<std::uint32_t, Symbol>& entry) {
             std::string pair = "[";
             pair += plusOne(entry.first);
             pair += ", ";
             pair += symbolString(layout, entry.second, layout.columnAt(entry.first));
             return pair + "]";
           });
  }
  if (marked) out += ", \"changed\": " + inlineArray(row.changed, plusOne);
  if (marked && !row.changedAt.empty()) {
    out += ", \"changedAt\": " + inlineArray(row.changedAt, plusOne);
  }
  if (marked && !complete) out += ", \"changedCells\": " + number(row.changedCells);
  return out + "}";
}

// A tableau as an object whose rows are one per line, at `indent` blanks.
std::string tableauObject(const TableauLayout& layout, const TableauView& view, bool marked,
                          std::size_t indent) {
  std::string out = "{\"complete\": ";
  out += view.complete ? "true" : "false";
  if (marked) out += ", \"changedRows\": " + number(view.changedRows);
  out += ", \"rows\": [";
  std::string lineStart(indent + 3, ' ');
  lineStart[0] = '\n';
  for (std::size_t i = 0; i < view.shown.size(); ++i) {
    if (i > 0) out += ',';
    out += lineStart;
    out += rowObject(layout, view.shown[i], view.complete, marked);
  }
  if (!view.shown.empty()) out.append(lineStart, 0, indent + 1);
  return out + "]}";
}

const char* orderWord(StepOrder order) { return order == StepOrder::kFast ? "fast" : "passes"; }

std::string optionsObject(const ExplainOptions& options) {
  return std::string("{\"order\": \"") + orderWord(options.order) + "\", \"stop\": \"" +
         (options.stop == StopRule::kFixpoint ? "fixpoint" : "first-row") + "\", \"notation\": \"" +
         (options.notation == Notation::kRows ? "rows" : "textbook") + "\", \"tableaux\": \"" +
         (options.tableaux == TableauxShown::kEnds ? "ends" : "each") + "\", \"columns\": \"" +
         (options.columns == ColumnOrder::kFile ? "file" : "bytes") + "\"}";
}

class JsonWriter : public ExplanationWriter {
 public:
  JsonWriter(std::ostream& out, const ExplainedSchema& schema, const TableauLayout& layout,
             const ExplainOptions& options)
      : out_(out), schema_(schema), layout_(layout), options_(options) {}

  void schema() override {
    out_ << "{\n  \"version\": \"" LJ_VERSION "\",\n  \"options\": " << optionsObject(options_)
         << ",\n";
    writeSchema();
  }
  void startTableau(const TableauView& start) override {
    out_ << "  \"rows\": " << start.rows << ",\n  \"columns\": " << start.columns << ",\n";
    out_ << "  \"start\": " << tableauObject(layout_, start, false, 2) << ",\n";
  }
  void steps(const StepsView& steps) override;
  void finalTableau(const TableauView& chased) override {
    out_ << "  \"final\": " << tableauObject(layout_, chased, true, 2) << ",\n";
  }
  void verdict(const Verdict& verdict) override;
  void finish() override {}

 private:
  std::string names(const std::vector<AttributeName>& list) const {
    return inlineArray(list, [&](const AttributeName& name) {
      return jsonString(displayName(name, schema_.utf8));
    });
  }

  // Writes the elements that `line(i)` gives for i < count as an array, one per line.
  template <typename Line>
  void writeArray(const char* key, std::size_t count, Line line) {
    out_ << "  \"" << key << "\": [";
    for (std::size_t i = 0; i < count; ++i) out_ << (i == 0 ? "\n    " : ",\n    ") << line(i);
    out_ << (count == 0 ? "],\n" : "\n  ],\n");
  }

  void writeSchema();
  void appendStep(std::string& out, const StepWalk& walk) const;
  void writePasses(const StepsView& steps);

  std::ostream& out_;
  const ExplainedSchema& schema_;
  const TableauLayout& layout_;
  const ExplainOptions options_;
  std::string line_;  // the step being written
};

// The attributes go through one buffer, as a million of them may come.
void JsonWriter::writeSchema() {
  const AttributeList& attributes = schema_.attributes;
  out_ << "  \"attributes\": [";
  for (std::size_t p = 0; p < attributes.size(); ++p) {
    const std::uint32_t k = layout_.columnAt(p);
    line_ = p == 0 ? "\n    {\"column\": " : ",\n    {\"column\": ";
    appendNumber(line_, p + 1);
    line_ += ", \"fileColumn\": ";
    appendNumber(line_, layout_.filePlaceOf(k) + std::size_t{1});
    line_ += ", \"byteColumn\": ";
    appendNumber(line_, k + std::size_t{1});
    line_ += ", \"name\": ";
    line_ += jsonString(displayName(attributes[k], schema_.utf8));
    line_ += ", \"hex\": \"";
    line_ += hexOf(attributes[k]);
    line_ += "\"}";
    out_ << line_;
  }
  out_ << (attributes.empty() ? "],\n" : "\n  ],\n");
  writeArray("components", schema_.decomposition.size(), [&](std::size_t i) {
    return "{\"row\": " + plusOne(i) + ", \"line\": " + number(schema_.componentLines[i]) +
           ", \"names\": " + names(schema_.decomposition[i]) + "}";
  });
  writeArray("dependencies", schema_.dependencies.size(), [&](std::size_t d) {
    const FunctionalDependency& dependency = schema_.dependencies[d];
    return "{\"dependency\": " + plusOne(d) + ", \"line\": " + number(schema_.dependencyLines[d]) +
           ", \"lhs\": " + names(dependency.lhs) + ", \"rhs\": " + names(dependency.rhs) +
           ", \"text\": " + jsonString(displayDependency(dependency, schema_.utf8)) + "}";
  });
}

void JsonWriter::appendStep(std::string& out, const StepWalk& walk) const {
  const RecordedStep& step = walk.step();
  out += "{\"step\": ";
  appendNumber(out, walk.position() + 1);
  if (walk.pass() != 0) {
    out += ", \"pass\": ";
    appendNumber(out, walk.pass());
  }
  out += ", \"dependency\": ";
  appendNumber(out, step.dependency + std::size_t{1});
  out += ", \"line\": ";
  appendNumber(out, schema_.dependencyLines[step.dependency]);
  out += ", \"rows\": [";
  appendNumber(out, std::min(step.row, step.otherRow) + std::size_t{1});
  out += ", ";
  appendNumber(out, std::max(step.row, step.otherRow) + std::size_t{1});
  out += "], \"column\": ";
  appendNumber(out, layout_.positionOf(step.column) + std::size_t{1});
  out += ", \"replaced\": \"";
  layout_.appendSymbol(out, step.replaced, step.column);
  out += "\", \"by\": \"";
  layout_.appendSymbol(out, step.by, step.column);
  out += "\", \"cells\": ";
  appendNumber(out, step.cellsChanged);
  if (walk.after() != nullptr)
    out += ", \"tableau\": " + tableauObject(layout_, *walk.after(), true, 4);
  out += '}';
}

void JsonWriter::steps(const StepsView& steps) {
  out_ << "  \"steps\": [";
  for (StepWalk walk(steps, layout_); walk.next();) {
    line_ = walk.position() == 0 ? "\n    " : ",\n    ";
    appendStep(line_, walk);
    out_ << line_;
  }
  const std::size_t shown = steps.shown();
  out_ << (shown == 0 ? "]" : "\n  ]") << ",\n  \"stepCount\": " << steps.count
       << ",\n  \"stepsShown\": " << shown << ",\n  \"order\": \"" << orderWord(steps.order)
       << "\",\n  \"passesRefused\": " << (steps.passesRefused ? "true" : "false") << ",\n";
  writePasses(steps);
  out_ << "  \"stop\": ";
  if (steps.stopped) {
    out_ << "{\"afterStep\": " << steps.count << ", \"row\": " << steps.stopRow + 1 << "}";
  } else {
    out_ << "null";
  }
  out_ << ",\n";
}

// Each pass with its first step and its count of steps; null in the fast order.
void JsonWriter::writePasses(const StepsView& steps) {
  if (steps.order != StepOrder::kPasses) {
    out_ << "  \"passes\": null,\n";
    return;
  }
  const std::vector<std::size_t>& starts = steps.passStarts;
  writeArray("passes", starts.size(), [&](std::size_t p) {
    const std::size_t end = p + 1 < starts.size() ? starts[p + 1] : steps.count;
    return "{\"pass\": " + plusOne(p) + ", \"firstStep\": " + plusOne(starts[p]) +
           ", \"steps\": " + number(end - starts[p]) + "}";
  });
}

void JsonWriter::verdict(const Verdict& verdict) {
  out_ << "  \"verdict\": {\"lossless\": " << (verdict.lossless ? "true" : "false")
       << ", \"word\": " << jsonString(decodedText(verdictWord(verdict.lossless)))
       << ", \"meaning\": \"" << (verdict.lossless ? "lossless" : "lossy") << "\"},\n";
  if (verdict.lossless) {
    out_ << "  \"proof\": {\"row\": " << verdict.proofRow + 1
         << ", \"steps\": " << inlineArray(verdict.proofSteps, plusOne);
    if (verdict.stopped) {
      out_ << ", \"allARows\": " << verdict.allZeroRows
           << ", \"rowsCompared\": " << verdict.candidatesTried;
    }
    out_ << "},\n  \"counterexample\": null\n}\n";
    return;
  }
  const char* sentence =
      verdict.rows == 0
          ? "The decomposition has no component, so there is no row to become all a."
          : "The final tableau, read as a relation with one tuple per row, satisfies every "
            "dependency, while the join of its projections on the components contains the "
            "all-a tuple, which it lacks: a counterexample.";
  out_ << "  \"proof\": null,\n  \"counterexample\": " << jsonString(sentence) << "\n}\n";
}

}  // namespace

std::unique_ptr<ExplanationWriter> jsonWriter(std::ostream& out, const ExplainedSchema& schema,
                                              const TableauLayout& layout,
                                              const ExplainOptions& options) {
  return std::make_unique<JsonWriter>(out, schema, layout, options);
}
