// The JSON form: one document, two-blank indentation, one array element per
// line. Every string is a display form or a fixed text, so it is valid UTF-8;
// the raw bytes of each attribute name are given in hex beside it.

#include <algorithm>
#include <string>
#include <string_view>

#include "explain/display.h"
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

// A symbol as a JSON string.
std::string symbolString(Symbol symbol) {
  std::string out = "\"";
  out += symbolText(symbol);
  out += '"';
  return out;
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

class JsonWriter : public ExplanationWriter {
 public:
  JsonWriter(std::ostream& out, const ExplainedSchema& schema, std::size_t maxSteps)
      : out_(out), schema_(schema), maxSteps_(maxSteps) {}

  void begin(const TableauView& start) override {
    out_ << "{\n  \"version\": \"" LJ_VERSION "\",\n";
    writeSchema();
    out_ << "  \"rows\": " << start.rows << ",\n  \"columns\": " << start.columns << ",\n";
    out_ << "  \"start\": ";
    writeTableau(start, false);
    out_ << ",\n  \"steps\": [";
  }

  void step(std::size_t position, const RecordedStep& step) override {
    line_ = position == 0 ? "\n    " : ",\n    ";
    appendStep(line_, position, step);
    out_ << line_;
  }

  void end(std::size_t stepCount, const TableauView& chased, const Verdict& verdict,
           const std::vector<RecordedStep>&) override {
    const std::size_t shown = std::min(stepCount, maxSteps_);
    out_ << (shown == 0 ? "]" : "\n  ]") << ",\n  \"stepCount\": " << stepCount
         << ",\n  \"stepsShown\": " << shown << ",\n  \"final\": ";
    writeTableau(chased, true);
    out_ << ",\n  \"verdict\": {\"lossless\": " << (verdict.lossless ? "true" : "false")
         << ", \"word\": " << jsonString(decodedText(verdict.lossless ? kLosslessWord : kLossyWord))
         << ", \"meaning\": \"" << (verdict.lossless ? "lossless" : "lossy") << "\"},\n";
    if (verdict.lossless) {
      out_ << "  \"proof\": {\"row\": " << verdict.proofRow + 1 << ", \"steps\": "
           << inlineArray(verdict.proofSteps, [](std::size_t s) { return std::to_string(s + 1); })
           << "},\n  \"counterexample\": null\n}\n";
      return;
    }
    const char* sentence =
        chased.rows == 0
            ? "The decomposition has no component, so there is no row to become all a."
            : "The final tableau, read as a relation with one tuple per row, satisfies every "
              "dependency, while the join of its projections on the components contains the "
              "all-a tuple, which it lacks: a counterexample.";
    out_ << "  \"proof\": null,\n  \"counterexample\": " << jsonString(sentence) << "\n}\n";
  }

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

  void writeSchema() {
    const AttributeList& attributes = schema_.attributes;
    writeArray("attributes", attributes.size(), [&](std::size_t k) {
      return "{\"column\": " + std::to_string(k + 1) +
             ", \"name\": " + jsonString(displayName(attributes[k], schema_.utf8)) +
             ", \"hex\": \"" + hexOf(attributes[k]) + "\"}";
    });
    writeArray("components", schema_.decomposition.size(), [&](std::size_t i) {
      return "{\"row\": " + std::to_string(i + 1) +
             ", \"line\": " + std::to_string(schema_.componentLines[i]) +
             ", \"names\": " + names(schema_.decomposition[i]) + "}";
    });
    writeArray("dependencies", schema_.dependencies.size(), [&](std::size_t d) {
      const FunctionalDependency& dependency = schema_.dependencies[d];
      return "{\"dependency\": " + std::to_string(d + 1) +
             ", \"line\": " + std::to_string(schema_.dependencyLines[d]) +
             ", \"lhs\": " + names(dependency.lhs) + ", \"rhs\": " + names(dependency.rhs) +
             ", \"text\": " + jsonString(displayDependency(dependency, schema_.utf8)) + "}";
    });
  }

  void appendStep(std::string& out, std::size_t position, const RecordedStep& step) const {
    out += "{\"step\": ";
    appendNumber(out, position + 1);
    out += ", \"dependency\": ";
    appendNumber(out, step.dependency + std::size_t{1});
    out += ", \"line\": ";
    appendNumber(out, schema_.dependencyLines[step.dependency]);
    out += ", \"rows\": [";
    appendNumber(out, std::min(step.row, step.otherRow) + std::size_t{1});
    out += ", ";
    appendNumber(out, std::max(step.row, step.otherRow) + std::size_t{1});
    out += "], \"column\": ";
    appendNumber(out, step.column + std::size_t{1});
    out += ", \"replaced\": \"";
    appendSymbol(out, step.replaced);
    out += "\", \"by\": \"";
    appendSymbol(out, step.by);
    out += "\", \"cells\": ";
    appendNumber(out, step.cellsChanged);
    out += '}';
  }

  std::string rowObject(const RowView& row, bool complete, bool marked) const {
    const auto number = [](std::uint32_t k) { return std::to_string(k + 1); };
    std::string out = "{\"row\": " + std::to_string(row.row + 1);
    if (complete) {
      out += ", \"cells\": " + inlineArray(row.cells, symbolString);
    } else {
      out += ", \"others\": " + symbolString(row.others) + ", \"entries\": " +
             inlineArray(row.entries, [](const std::pair<std::uint32_t, Symbol>& entry) {
               std::string pair = "[";
               pair += std::to_string(entry.first + 1);
               pair += ", ";
               pair += symbolString(entry.second);
               pair += ']';
               return pair;
             });
    }
    if (marked) out += ", \"changed\": " + inlineArray(row.changed, number);
    if (marked && !complete) out += ", \"changedCells\": " + std::to_string(row.changedCells);
    return out + "}";
  }

  void writeTableau(const TableauView& view, bool marked) {
    out_ << "{\"complete\": " << (view.complete ? "true" : "false");
    if (marked) out_ << ", \"changedRows\": " << view.changedRows;
    out_ << ", \"rows\": [";
    for (std::size_t i = 0; i < view.shown.size(); ++i) {
      out_ << (i == 0 ? "\n    " : ",\n    ") << rowObject(view.shown[i], view.complete, marked);
    }
    out_ << (view.shown.empty() ? "]}" : "\n  ]}");
  }

  std::ostream& out_;
  const ExplainedSchema& schema_;
  const std::size_t maxSteps_;
  std::string line_;  // the step being written
};

}  // namespace

std::unique_ptr<ExplanationWriter> jsonWriter(std::ostream& out, const ExplainedSchema& schema,
                                              std::size_t maxSteps) {
  return std::make_unique<JsonWriter>(out, schema, maxSteps);
}
