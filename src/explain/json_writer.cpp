// The JSON form: one document, two-blank indentation, one array element per
// line (a step with its tableau takes several). Every string is a display
// form or a fixed text, so it is valid UTF-8; the raw bytes of each
// attribute name are given in hex beside it. Every index is 1-based; columns
// count in the display order, and each attribute also gives its place in
// file order and in byte order.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "core/verdict.h"
#include "explain/display.h"
#include "explain/views.h"
#include "explain/writers.h"

namespace {

// Appends each byte of `bytes` as two upper-case hex digits.
void appendHex(std::string& out, std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  const std::size_t at = out.size();
  // The string grows once to its final length and is then filled through the pointer; `out` must
  // not be resized while the pointer is in use.
  out.resize(at + 2 * bytes.size());
  char* digits = out.data() + at;
  for (const char ch : bytes) {
    // Without the cast a byte from 0x80 up could be negative where char is signed, and the shift
    // would give a negative index. The byte 0xEF becomes "EF".
    const unsigned char c = static_cast<unsigned char>(ch);
    *digits++ = kDigits[c >> 4];
    *digits++ = kDigits[c & 0xF];
  }
}

std::string number(std::size_t n) { return std::to_string(n); }
// Turns an index from 0 into the number shown. It returns a string so that it can be handed to
// inlineArray as the writer of an item.
std::string plusOne(std::size_t n) { return std::to_string(n + 1); }

// Appends a symbol of tableau column `column` as a JSON string.
void appendSymbolString(std::string& out, const TableauLayout& layout, Symbol symbol,
                        std::uint32_t column) {
  // The symbol goes between the quotes without escaping, so appendSymbol must not give characters
  // that JSON needs escaped.
  out += '"';
  layout.appendSymbol(out, symbol, column);
  out += '"';
}

// A symbol of tableau column `column` as a JSON string.
std::string symbolString(const TableauLayout& layout, Symbol symbol, std::uint32_t column) {
  std::string out;
  appendSymbolString(out, layout, symbol, column);
  return out;
}

// The symbol of every other cell of a row shown in part: in the textbook notation with the
// column as <j>.
std::string othersString(const TableauLayout& layout, Symbol others) {
  // In the rows notation one text has to serve for all the other cells, so column 0 is passed
  // merely to fill the argument.
  if (layout.notation() == Notation::kRows) return symbolString(layout, others, 0);
  if (others == kDistinguishedSymbol) return "\"a<j>\"";
  // For `others` equal to 3 this gives "b3<j>", or "b3,<j>" when the layout puts commas in
  // symbols.
  return "\"b" + std::to_string(others) + (layout.commaInSymbols() ? ",<j>\"" : "<j>\"");
}

// Appends the items as a JSON array on one line, each item appended by `append(out, item)`.
template <typename Items, typename Append>
void appendArray(std::string& out, const Items& items, Append append) {
  out += '[';
  // The separator goes before each item but the first, so an empty list gives [] and no comma
  // trails.
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ", ";
    first = false;
    append(out, item);
  }
  out += ']';
}

// `items` as a JSON array on one line, each item written by `write`.
template <typename Items, typename Write>
std::string inlineArray(const Items& items, Write write) {
  std::string out;
  appendArray(out, items, [&](std::string& to, const auto& item) { to += write(item); });
  return out;
}

// The same shift by one as plusOne, but appended in place, in the form that appendArray calls.
void appendPlusOne(std::string& out, std::size_t n) { appendNumber(out, n + 1); }

// A row is made in place: a large final tableau's rows hold thousands of entries.
void appendRowObject(std::string& out, const TableauLayout& layout, const RowView& row,
                     bool complete, bool marked) {
  // A complete row lists a cell for each display position; a partial one gives the symbol of its
  // other cells once and then only the entries that are listed. The parts on changes appear only
  // in a marked tableau.
  out += "{\"row\": ";
  appendPlusOne(out, row.row);
  if (complete) {
    // `p` follows the display position, which works because appendArray visits the cells once each
    // and in order. The cells must therefore be in display order, while the symbol needs the
    // tableau column.
    std::uint32_t p = 0;
    out += ", \"cells\": ";
    appendArray(out, row.cells, [&](std::string& to, Symbol s) {
      appendSymbolString(to, layout, s, layout.columnAt(p++));
    });
  } else {
    out += ", \"others\": ";
    out += othersString(layout, row.others);
    out += ", \"entries\": ";
    appendArray(out, row.entries,
                [&](std::string& to, const std::pair<std::uint32_t, Symbol>& entry) {
                  to += '[';
                  // An entry is a pair of display position and symbol. The position is written
                  // from 1, but columnAt needs it from 0 to find the tableau column.
                  appendPlusOne(to, entry.first);
                  to += ", ";
                  appendSymbolString(to, layout, entry.second, layout.columnAt(entry.first));
                  to += ']';
                });
  }
  if (marked) {
    out += ", \"changed\": ";
    appendArray(out, row.changed, appendPlusOne);
  }
  // The key is left out when the list is empty, so a reader must not expect it in each marked row.
  if (marked && !row.changedAt.empty()) {
    out += ", \"changedAt\": ";
    appendArray(out, row.changedAt, appendPlusOne);
  }
  if (marked && !complete) {
    out += ", \"changedCells\": ";
    appendNumber(out, row.changedCells);
  }
  out += '}';
}

// Appends a tableau as an object whose rows are one per line, at `indent` blanks. After each
// row `flush(out)` may write what is made so far and clear it, so that a large tableau is
// never held whole.
template <typename Flush>
void appendTableauObject(std::string& out, const TableauLayout& layout, const TableauView& view,
                         bool marked, std::size_t indent, Flush flush) {
  out += "{\"complete\": ";
  out += view.complete ? "true" : "false";
  if (marked) {
    out += ", \"changedRows\": ";
    appendNumber(out, view.changedRows);
  }
  out += ", \"rows\": [";
  // A newline followed by indent + 2 blanks, used as the start of each row's line: for indent 2, a
  // newline and 4 blanks.
  std::string lineStart(indent + 3, ' ');
  lineStart[0] = '\n';
  for (std::size_t i = 0; i < view.shown.size(); ++i) {
    if (i > 0) out += ',';
    out += lineStart;
    appendRowObject(out, layout, view.shown[i], view.complete, marked);
    // `flush` may empty `out`, so nothing after this point may count on earlier text still being
    // there. That is why the start of a line is kept in a string of its own.
    flush(out);
  }
  // The first indent + 1 characters are the newline and `indent` blanks, which puts the closing
  // bracket level with the object's key. Without rows the array stays on one line as [].
  if (!view.shown.empty()) out.append(lineStart, 0, indent + 1);
  out += "]}";
}

// The `flush` for a tableau that is part of a longer text: the caller goes on appending to the
// string, so nothing may be written or cleared yet.
void keepWhole(std::string&) {}

const char* orderWord(StepOrder order) { return order == StepOrder::kFast ? "fast" : "passes"; }

// The values are fixed words, so none needs escaping.
std::string optionsObject(const ExplainOptions& options) {
  return std::string("{\"order\": \"") + orderWord(options.order) + "\", \"stop\": \"" +
         (options.stop == StopRule::kFixpoint ? "fixpoint" : "first-row") + "\", \"notation\": \"" +
         (options.notation == Notation::kRows ? "rows" : "textbook") + "\", \"tableaux\": \"" +
         (options.tableaux == TableauxShown::kEnds ? "ends" : "each") + "\", \"columns\": \"" +
         (options.columns == ColumnOrder::kFile ? "file" : "bytes") + "\"}";
}

// The display positions of `columns` (tableau columns), ascending, each from 1.
std::string positionsArray(const TableauLayout& layout, Columns columns) {
  std::vector<std::uint32_t> positions;
  positions.reserve(columns.size());
  for (const std::uint32_t k : columns) positions.push_back(layout.positionOf(k));
  // Tableau columns in ascending order need not be ascending on display, so the sort comes after
  // the mapping. Columns {0, 2} at positions 3 and 1 give [2, 4].
  std::sort(positions.begin(), positions.end());
  return inlineArray(positions, plusOne);
}

// The symbols of a tuple on `columns` (ascending tableau columns), in display order.
std::string tupleCells(const TableauLayout& layout, Columns columns,
                       const std::vector<Symbol>& symbols) {
  // symbols[i] belongs to columns[i], so indexes are sorted instead of either list, which keeps
  // the pairs together. With columns {0, 2} at display positions 3 and 1, the order becomes {1, 0}
  // and symbols[1] is written first.
  std::vector<std::size_t> order(columns.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return layout.positionOf(columns[a]) < layout.positionOf(columns[b]);
  });
  return inlineArray(order,
                     [&](std::size_t i) { return symbolString(layout, symbols[i], columns[i]); });
}

const char* boolText(bool value) { return value ? "true" : "false"; }

// The spurious tuple: `a` in every column that a component holds, null in the others.
std::string spuriousObject(const TableauLayout& layout, const Counterexample& counterexample) {
  std::string out = "{\"cells\": [";
  // Runs over display positions, so the cells line up with the columns as shown. The binary search
  // below needs `uncovered` in ascending order of tableau column.
  for (std::size_t p = 0; p < counterexample.columns; ++p) {
    const std::uint32_t k = layout.columnAt(p);
    if (p > 0) out += ", ";
    const bool uncovered =
        std::binary_search(counterexample.uncovered.begin(), counterexample.uncovered.end(), k);
    // An uncovered column gives a bare null, without quotes, so that it cannot be taken for a
    // symbol.
    out += uncovered ? "null" : symbolString(layout, kDistinguishedSymbol, k);
  }
  // A row index that is not below the row count means there is no such row; "allARow" is then
  // null.
  const bool inR = counterexample.coveredAllARow < counterexample.rows;
  out += "], \"inR\": ";
  out += boolText(inR);
  out += ", \"allARow\": " + (inR ? plusOne(counterexample.coveredAllARow) : "null");
  return out + "}";
}

std::string sizesObject(const Preservation& p) {
  return "{\"dependencies\": " + number(p.dependencies) +
         ", \"components\": " + number(p.components) + ", \"columns\": " + number(p.columns) +
         ", \"componentNames\": " + number(p.componentNames) +
         ", \"leftSides\": " + number(p.leftSides) +
         ", \"estimatedWork\": " + std::to_string(p.estimatedWork) +
         ", \"work\": " + std::to_string(p.work) + ", \"budget\": " + std::to_string(p.budget) +
         "}";
}

// The checks listed: every dependency's when r is given whole, else the first ones.
std::size_t checksListed(const Counterexample& counterexample) {
  // Limits only the list. The totals that writeChecks gives still run over every dependency.
  const std::size_t count = counterexample.dependencies.size();
  return counterexample.complete ? count : std::min(count, kProjectionsShown);
}

// Writes one JSON object piece by piece, so the order of calls matters: schema() opens the object
// and must come first, and finish() closes it. The methods between them end their text with a
// comma, except notes(), which must therefore be the last before finish(). The stream, schema and
// layout are held by reference and must outlive the writer; the options are copied.
class JsonWriter : public ExplanationWriter {
 public:
  JsonWriter(std::ostream& out, const ExplainedSchema& schema, const TableauLayout& layout,
             const ExplainOptions& options)
      : out_(out),
        schema_(schema),
        layout_(layout),
        options_(options),
        names_(schema.attributes, schema.utf8) {}

  void schema() override {
    out_ << "{\n  \"version\": \"" LJ_VERSION "\",\n  \"options\": " << optionsObject(options_)
         << ",\n";
    writeSchema();
  }
  void startTableau(const TableauView& start) override {
    out_ << "  \"rows\": " << start.rows << ",\n  \"columns\": " << start.columns << ",\n";
    line_ = "  \"start\": ";
    // The start tableau has no changes to mark. It is built whole in `line_` and written at once.
    appendTableauObject(line_, layout_, start, false, 2, keepWhole);
    line_ += ",\n";
    writeLine();
  }
  void steps(const StepsView& steps) override;
  void finalTableau(const TableauView& chased) override {
    line_ = "  \"final\": ";
    // `made` is `line_` itself, so writeLine() sends what has been built so far and clear()
    // empties it for the next row. After the call `line_` holds just the closing part, which the
    // lines below complete and write.
    appendTableauObject(line_, layout_, chased, true, 2, [this](std::string& made) {
      writeLine();
      made.clear();
    });
    line_ += ",\n";
    writeLine();
  }
  void verdict(const Verdict& verdict) override;
  void counterexample(const Counterexample* counterexample, const ColumnSchema& columns,
                      const TableauView& chased) override;
  void twoComponents(const TwoComponentTest* test) override;
  void preservation(const Preservation& preservation) override;
  void notes(const InputNotes& notes) override;
  void finish() override { out_ << "}\n"; }

 private:
  // Notes carry their names as strings and not as columns, so the display form is made here for
  // each name instead of being looked up in `names_`.
  std::string names(const std::vector<AttributeName>& list) const {
    return inlineArray(list, [&](const AttributeName& name) {
      return jsonString(displayName(name, schema_.utf8));
    });
  }

  // Writes the elements that `line(i)` gives for i < count as an array, one per line.
  template <typename Line>
  void writeArray(const char* key, std::size_t count, Line line) {
    // `key` is written without escaping and so must be a plain word. An empty array closes on the
    // same line.
    out_ << "  \"" << key << "\": [";
    for (std::size_t i = 0; i < count; ++i) out_ << (i == 0 ? "\n    " : ",\n    ") << line(i);
    out_ << (count == 0 ? "],\n" : "\n  ],\n");
  }

  void writeSchema();
  void writeDependencies();
  void appendNameArray(std::string& out, std::span<const std::uint32_t> columns) const;
  // Does not clear `line_`. Each caller assigns it anew for the next element or clears it itself.
  void writeLine() { out_.write(line_.data(), static_cast<std::streamsize>(line_.size())); }
  void writeProjections(const Counterexample& counterexample, const ColumnSchema& schema);
  void writeChecks(const Counterexample& counterexample);
  std::string noteObject(const InputNote& note) const;
  void appendStep(std::string& out, const StepWalk& walk) const;
  void writePasses(const StepsView& steps);

  std::ostream& out_;
  const ExplainedSchema& schema_;
  const TableauLayout& layout_;
  const ExplainOptions options_;
  const DisplayNames names_;  // display forms, by tableau column
  std::string line_;          // the line being written
  std::string text_;          // a dependency's text
};

// Each element of the schema's arrays is made in one buffer and written at once, as a
// million of them may come.
void JsonWriter::writeSchema() {
  const AttributeList& attributes = schema_.attributes;
  out_ << "  \"attributes\": [";
  constexpr std::size_t kAhead = DisplayNames::kLinesAhead;
  for (std::size_t p = 0; p < attributes.size(); ++p) {
    const std::uint32_t k = layout_.columnAt(p);
    // Asks for the memory of an attribute some places ahead, as display order may jump about in
    // the list. It is only a hint and changes no output; the bound keeps the index inside the
    // list.
    if (p + kAhead < attributes.size()) prefetch(&attributes[layout_.columnAt(p + kAhead)]);
    line_ = p == 0 ? "\n    {\"column\": " : ",\n    {\"column\": ";
    appendNumber(line_, p + 1);
    line_ += ", \"fileColumn\": ";
    // Adding a std::size_t makes the sum in that type, so a 32-bit place cannot wrap round to 0.
    appendNumber(line_, layout_.filePlaceOf(k) + std::size_t{1});
    line_ += ", \"byteColumn\": ";
    appendNumber(line_, k + std::size_t{1});
    line_ += ", \"name\": ";
    appendJsonString(line_, names_[k]);
    line_ += ", \"hex\": \"";
    appendHex(line_, attributes[k]);
    line_ += "\"}";
    writeLine();
  }
  out_ << (attributes.empty() ? "],\n" : "\n  ],\n");
  out_ << "  \"components\": [";
  for (std::size_t i = 0; i < schema_.components.size(); ++i) {
    if (i + kAhead < schema_.components.size()) names_.prefetch(schema_.components[i + kAhead]);
    line_ = i == 0 ? "\n    {\"row\": " : ",\n    {\"row\": ";
    appendNumber(line_, i + 1);
    line_ += ", \"line\": ";
    appendNumber(line_, schema_.componentLines[i]);
    line_ += ", \"names\": ";
    // Taken from the schema as read, so the names stand in line order with repeats kept, unlike
    // the sorted positions in the projections.
    appendNameArray(line_, schema_.components[i]);
    line_ += '}';
    writeLine();
  }
  out_ << (schema_.components.empty() ? "],\n" : "\n  ],\n");
  writeDependencies();
}

// Each dependency with its sides as names and as the text of its line.
void JsonWriter::writeDependencies() {
  const ComponentColumns& sides = schema_.dependencyColumns;
  const std::size_t count = schema_.dependencyCount();
  out_ << "  \"dependencies\": [";
  for (std::size_t d = 0; d < count; ++d) {
    // The sides of a dependency further on are fetched early, both of them since each is printed
    // twice, as names and as text.
    if (const std::size_t ahead = d + DisplayNames::kLinesAhead; ahead < count) {
      names_.prefetch(sides[2 * ahead]);
      names_.prefetch(sides[2 * ahead + 1]);
    }
    line_ = d == 0 ? "\n    {\"dependency\": " : ",\n    {\"dependency\": ";
    appendNumber(line_, d + 1);
    line_ += ", \"line\": ";
    appendNumber(line_, schema_.dependencyLines[d]);
    line_ += ", \"lhs\": ";
    appendNameArray(line_, sides[2 * d]);
    line_ += ", \"rhs\": ";
    appendNameArray(line_, sides[2 * d + 1]);
    line_ += ", \"text\": ";
    // The text is joined from the display forms in its own buffer and then escaped once as a
    // whole. Clearing keeps the buffer's memory for the next dependency.
    text_.clear();
    names_.appendJoined(text_, sides[2 * d]);
    text_ += "->";
    names_.appendJoined(text_, sides[2 * d + 1]);
    appendJsonString(line_, text_);
    line_ += '}';
    writeLine();
  }
  out_ << (count == 0 ? "],\n" : "\n  ],\n");
}

void JsonWriter::appendNameArray(std::string& out, std::span<const std::uint32_t> columns) const {
  out += '[';
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ", ";
    // `names_` is indexed by tableau column and holds display forms, which still need escaping for
    // JSON.
    appendJsonString(out, names_[columns[i]]);
  }
  out += ']';
}

void JsonWriter::appendStep(std::string& out, const StepWalk& walk) const {
  const RecordedStep& step = walk.step();
  out += "{\"step\": ";
  appendNumber(out, walk.position() + 1);
  // Pass 0 means that the step belongs to no pass, and the key is then left out. Passes already
  // count from 1, so nothing is added, unlike the step's position.
  if (walk.pass() != 0) {
    out += ", \"pass\": ";
    appendNumber(out, walk.pass());
  }
  out += ", \"dependency\": ";
  appendNumber(out, step.dependency + std::size_t{1});
  out += ", \"line\": ";
  appendNumber(out, schema_.dependencyLines[step.dependency]);
  out += ", \"rows\": [";
  // The smaller row comes first, whichever of the two the step holds as `row`: rows 4 and 1 are
  // written as [2, 5].
  appendNumber(out, std::min(step.row, step.otherRow) + std::size_t{1});
  out += ", ";
  appendNumber(out, std::max(step.row, step.otherRow) + std::size_t{1});
  out += "], \"column\": ";
  // The step holds a tableau column. The number shown is its display position, but appendSymbol
  // below takes the tableau column itself.
  appendNumber(out, layout_.positionOf(step.column) + std::size_t{1});
  out += ", \"replaced\": \"";
  layout_.appendSymbol(out, step.replaced, step.column);
  out += "\", \"by\": \"";
  layout_.appendSymbol(out, step.by, step.column);
  out += "\", \"cells\": ";
  appendNumber(out, step.cellsChanged);
  // The walk has a tableau only for some settings or steps; without one the key is absent. The
  // tableau sits inside the step's element, so it is indented deeper and kept whole until the step
  // is written.
  if (walk.after() != nullptr) {
    out += ", \"tableau\": ";
    appendTableauObject(out, layout_, *walk.after(), true, 4, keepWhole);
  }
  out += '}';
}

void JsonWriter::steps(const StepsView& steps) {
  out_ << "  \"steps\": [";
  // next() moves to a step before its data is read, and ends the loop when no step is left to
  // show.
  for (StepWalk walk(steps, layout_); walk.next();) {
    line_ = walk.position() == 0 ? "\n    " : ",\n    ";
    appendStep(line_, walk);
    out_ << line_;
  }
  // "stepCount" is the number of steps taken and "stepsShown" the number listed above, which may
  // be smaller.
  const std::size_t shown = steps.shown();
  out_ << (shown == 0 ? "]" : "\n  ]") << ",\n  \"stepCount\": " << steps.count
       << ",\n  \"stepsShown\": " << shown << ",\n  \"order\": \"" << orderWord(steps.order)
       << "\",\n  \"passesRefused\": " << (steps.passesRefused ? "true" : "false") << ",\n";
  writePasses(steps);
  out_ << "  \"stop\": ";
  if (steps.stopped) {
    // The count of steps is also the number of the last step, counted from 1, so it needs no + 1;
    // the row is an index and does.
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
    // A pass ends where the next one starts, and the last one at the count of all steps, listed or
    // not. Starts {0, 4} with 6 steps give pass 1 with first step 1 and 4 steps, and pass 2 with
    // first step 5 and 2 steps.
    const std::size_t end = p + 1 < starts.size() ? starts[p + 1] : steps.count;
    return "{\"pass\": " + plusOne(p) + ", \"firstStep\": " + plusOne(starts[p]) +
           ", \"steps\": " + number(end - starts[p]) + "}";
  });
}

void JsonWriter::verdict(const Verdict& verdict) {
  out_ << "  \"verdict\": {\"lossless\": " << (verdict.lossless ? "true" : "false")
       << ", \"word\": " << jsonString(decodedText(verdictWord(verdict.lossless)))
       << ", \"meaning\": \"" << (verdict.lossless ? "lossless" : "lossy") << "\"},\n";
  // Both outcomes write both keys, "proof" and "counterexample", with null for the one that does
  // not apply, so a reader finds the same keys either way.
  if (verdict.lossless) {
    out_ << "  \"proof\": {\"row\": " << verdict.proofRow + 1
         << ", \"steps\": " << inlineArray(verdict.proofSteps, plusOne);
    // The proof is the whole chase's: under --max-steps some of its steps are not listed.
    const std::size_t shown = std::min(verdict.maxSteps, verdict.stepCount);
    out_ << ", \"stepsListed\": "
         << std::lower_bound(verdict.proofSteps.begin(), verdict.proofSteps.end(), shown) -
                verdict.proofSteps.begin();
    // These two numbers are written only for a chase that stopped early.
    if (verdict.stopped) {
      out_ << ", \"allARows\": " << verdict.allZeroRows
           << ", \"rowsCompared\": " << verdict.candidatesTried;
    }
    out_ << "},\n  \"counterexample\": null,\n";
    return;
  }
  const char* sentence =
      verdict.rows == 0
          ? "The decomposition has no component, so there is no row to become all a."
          : "The final tableau, read as a relation with one tuple per row, satisfies every "
            "dependency, while the join of its projections on the components contains the "
            "all-a tuple, which it lacks: a counterexample.";
  out_ << "  \"proof\": null,\n  \"counterexample\": " << jsonString(sentence) << ",\n";
}

void JsonWriter::counterexample(const Counterexample* counterexample, const ColumnSchema& columns,
                                const TableauView& chased) {
  if (counterexample == nullptr) {
    // The key is written even when there is no counterexample, with null as its value.
    out_ << "  \"instance\": null,\n";
    return;
  }
  const Counterexample& c = *counterexample;
  out_ << "  \"instance\": {\"computed\": " << boolText(c.computed)
       << ", \"complete\": " << boolText(c.complete) << ", \"rows\": " << c.rows
       << ", \"columns\": " << c.columns
       << ", \"uncovered\": " << positionsArray(layout_, c.uncovered) << ", \"relation\": ";
  // The relation is the final tableau itself. Its rows are written in their complete form and
  // without change marks, so `chased` must hold whole rows whenever `complete` is set; otherwise
  // null takes the place of the array.
  if (c.complete) {
    out_ << "[";
    for (std::size_t i = 0; i < chased.shown.size(); ++i) {
      line_ = i == 0 ? "\n      " : ",\n      ";
      appendRowObject(line_, layout_, chased.shown[i], true, false);
      writeLine();
    }
    out_ << (chased.shown.empty() ? "]" : "\n    ]");
  } else {
    out_ << "null";
  }
  out_ << ",\n    \"spurious\": " << (c.computed ? spuriousObject(layout_, c) : "null") << ",\n";
  writeProjections(c, columns);
  writeChecks(c);
  // Closes the "instance" object, which stays open across writeProjections and writeChecks; both
  // end with a comma for this line to follow.
  out_ << "    \"work\": " << c.work << ", \"budget\": " << c.budget << "},\n";
}

void JsonWriter::writeProjections(const Counterexample& c, const ColumnSchema& schema) {
  // The count is that of the components and may be larger than the number of projections listed
  // after it.
  out_ << "    \"projectionCount\": " << schema_.components.size() << ", \"projections\": [";
  for (std::size_t i = 0; i < c.projections.size(); ++i) {
    const Projection& projection = c.projections[i];
    // The tuples' symbols are in the order of these columns. tupleCells pairs them by index before
    // it puts them in display order.
    const Columns columns = schema.component(projection.component);
    line_ = i == 0 ? "\n      " : ",\n      ";
    line_ += "{\"component\": " + plusOne(projection.component) +
             ", \"columns\": " + positionsArray(layout_, columns) +
             ", \"counted\": " + boolText(projection.counted);
    // The number of tuples is given only when they were counted; a reader should look at "counted"
    // first.
    if (projection.counted) line_ += ", \"tupleCount\": " + number(projection.tupleCount);
    line_ += ", \"tuples\": " + inlineArray(projection.tuples, [&](const ProjectedTuple& t) {
               return "{\"firstRow\": " + plusOne(t.firstRow) +
                      ", \"cells\": " + tupleCells(layout_, columns, t.symbols) + "}";
             });
    // A witness tuple index that is not below the number of listed tuples gives null: the witness
    // row is still named, but its tuple is not in the list.
    line_ += ", \"witness\": {\"row\": " + plusOne(projection.witnessRow) + ", \"tuple\": " +
             (projection.witnessTuple < projection.tuples.size() ? plusOne(projection.witnessTuple)
                                                                 : std::string("null")) +
             "}}";
    out_ << line_;
  }
  out_ << (c.projections.empty() ? "],\n" : "\n    ],\n");
}

void JsonWriter::writeChecks(const Counterexample& c) {
  // The totals run over all the dependencies, though fewer may be listed below. The flags add as 0
  // or 1, and a dependency that was not checked adds to neither total.
  std::size_t checked = 0;
  std::size_t hold = 0;
  for (const DependencyCheck& check : c.dependencies) {
    checked += check.checked;
    hold += check.checked && check.holds;
  }
  out_ << "    \"checked\": " << checked << ", \"hold\": " << hold << ", \"checks\": [";
  const std::size_t listed = checksListed(c);
  for (std::size_t d = 0; d < listed; ++d) {
    const DependencyCheck& check = c.dependencies[d];
    out_ << (d == 0 ? "\n      " : ",\n      ") << "{\"dependency\": " << d + 1
         << ", \"holds\": " << (check.checked ? boolText(check.holds) : "null");
    // Only a violated dependency has a pair of rows and a column to show where it fails.
    if (check.checked && !check.holds) {
      out_ << ", \"rows\": [" << check.row + 1 << ", " << check.otherRow + 1
           << "], \"column\": " << layout_.positionOf(check.column) + 1;
    }
    out_ << "}";
  }
  out_ << (listed == 0 ? "],\n" : "\n    ],\n");
}

void JsonWriter::twoComponents(const TwoComponentTest* test) {
  // With no test to report, the key is still written, as null.
  if (test == nullptr) {
    out_ << "  \"twoComponents\": null,\n";
    return;
  }
  out_ << "  \"twoComponents\": {\"common\": " << positionsArray(layout_, test->common)
       << ", \"closure\": " << positionsArray(layout_, test->closure)
       << ", \"holdsFirst\": " << boolText(test->closureHoldsFirst)
       << ", \"holdsSecond\": " << boolText(test->closureHoldsSecond)
       << ", \"uncovered\": " << positionsArray(layout_, test->uncovered)
       << ", \"lossless\": " << boolText(test->lossless) << "},\n";
}

void JsonWriter::preservation(const Preservation& p) {
  out_ << "  \"preservation\": {\"outcome\": \"" << outcomeText(p.outcome) << "\", \"preserved\": "
       << (p.outcome == PreservationOutcome::kChecked ? boolText(p.preserved()) : "null")
       << ", \"sizes\": " << sizesObject(p) << ", \"notImplied\": [";
  for (std::size_t i = 0; i < p.notImplied.size(); ++i) {
    // Each entry names a dependency by number and by its line in the file, with the columns
    // missing for it as display positions.
    const LostDependency& lost = p.notImplied[i];
    out_ << (i == 0 ? "\n    " : ",\n    ") << "{\"dependency\": " << lost.dependency + 1
         << ", \"line\": " << schema_.dependencyLines[lost.dependency]
         << ", \"missing\": " << positionsArray(layout_, lost.missing) << "}";
  }
  out_ << (p.notImplied.empty() ? "]},\n" : "\n  ]},\n");
}

std::string JsonWriter::noteObject(const InputNote& note) const {
  std::string out = "{\"code\": \"" + std::string(noteCodeText(note.code)) +
                    "\", \"line\": " + (note.line == 0 ? "null" : number(note.line)) +
                    ", \"names\": " + names(note.names);
  switch (note.code) {
    case NoteCode::kDuplicateComponent:
      out += ", \"component\": " + plusOne(note.item) +
             ", \"earlierLine\": " + number(note.earlierLine);
      break;
    case NoteCode::kDuplicateDependency:
      out += ", \"dependency\": " + plusOne(note.item) +
             ", \"earlierLine\": " + number(note.earlierLine);
      break;
    case NoteCode::kBlankAtEnd: {
      const bool component = note.item < schema_.componentLines.size() &&
                             schema_.componentLines[note.item] == note.line;
      out += (component ? ", \"component\": " : ", \"dependency\": ") + plusOne(note.item);
      break;
    }
    case NoteCode::kNoArrow:
    case NoteCode::kEmptySide:
    case NoteCode::kSeveralArrows:
    case NoteCode::kTrivialDependency:
      out += ", \"dependency\": " + plusOne(note.item);
      break;
    case NoteCode::kNameInNoComponent:
      // "alone" tells whether the names in no component are by themselves what makes the verdict
      // lossy. It is the same in each of these notes, as it is worked out once for the whole
      // tableau.
      out += ", \"dependency\": " + plusOne(note.item) + ", \"alone\": " + boolText(note.flag);
      break;
    case NoteCode::kLookAlikeNames:
      // One line for each entry of "names", in the same order.
      out += ", \"nameLines\": " + inlineArray(note.nameLines, number);
      break;
    case NoteCode::kCrLineEnds:
      out += ", \"count\": " + number(note.count);
      break;
    case NoteCode::kLinesNotRead:
      // When "toEnd" is false the count stopped before the end of the file, so it is a lower
      // bound.
      out += ", \"count\": " + number(note.count) + ", \"toEnd\": " + boolText(note.flag);
      break;
    // The codes left over have nothing to add to their line and names.
    default:
      break;
  }
  return out + "}";
}

void JsonWriter::notes(const InputNotes& notes) {
  out_ << "  \"notes\": {\"counts\": {";
  bool first = true;
  for (std::size_t c = 0; c < kNoteCodeCount; ++c) {
    // Codes without a note are left out, so a missing key means 0. The counts cover all notes, and
    // can exceed the number listed under "shown".
    if (notes.counts[c] == 0) continue;
    out_ << (first ? "\"" : ", \"") << noteCodeText(static_cast<NoteCode>(c))
         << "\": " << notes.counts[c];
    first = false;
  }
  const LineFacts& facts = schema_.lines;
  // The order of the tests matters: lines that were not looked at are not counted either, so
  // `afterEndLooked` is what tells a count cut short from an input that was skipped.
  const char* reason = facts.afterEndCounted  ? "null"
                       : facts.afterEndLooked ? "\"cut\""
                                              : "\"not-a-file\"";
  out_ << "}, \"afterEnd\": {\"counted\": " << boolText(facts.afterEndCounted)
       << ", \"reason\": " << reason << ", \"lines\": " << facts.linesAfterEnd
       << ", \"textLines\": " << facts.textLinesAfterEnd << "},\n    \"shown\": [";
  for (std::size_t i = 0; i < notes.shown.size(); ++i) {
    out_ << (i == 0 ? "\n      " : ",\n      ") << noteObject(notes.shown[i]);
  }
  // No comma follows, as this is the last member before finish() closes the document.
  out_ << (notes.shown.empty() ? "]}\n" : "\n    ]}\n");
}

}  // namespace

std::unique_ptr<ExplanationWriter> jsonWriter(std::ostream& out, const ExplainedSchema& schema,
                                              const TableauLayout& layout,
                                              const ExplainOptions& options) {
  // The writer keeps references to `out`, `schema` and `layout`, so the caller must keep all three
  // alive as long as it uses the writer.
  return std::make_unique<JsonWriter>(out, schema, layout, options);
}
