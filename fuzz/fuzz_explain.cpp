// Fuzz target: arbitrary bytes through the explain command's reader and both
// of its writers, in memory. The first byte chooses a row of kOptionSets,
// the rest is the schema file. Checked:
//   - readExplainedSchema gives each component and dependency the number of
//     the line it came from, and the lines' UTF-8 validity as a decoder
//     written here sees it;
//   - both writers' output is valid UTF-8, and the JSON parses with a real
//     JSON parser (nlohmann::json, the Debian package nlohmann-json3-dev);
//   - the JSON agrees with the schema (sizes, line numbers, each name's
//     bytes in hex), with the tool's verdict, and with the Markdown on the
//     verdict, the step count and the steps listed;
//   - the steps and the proof as the JSON gives them, with the final
//     tableau, replay: the checker of tests/ takes them on the plain matrix
//     (each step justified when taken, the end the reference chase's
//     fixpoint, the proof's steps alone making the row all a), where the
//     reference chase is cheap and every step is listed;
//   - the counterexample goes with a lossy verdict, the two-component test
//     with two components and agrees with the verdict, and where the
//     tableau is small the analyses pass the JSON reader of tests/
//     (projections, spurious tuple, each dependency's check on r);
//   - with the textbook's options (the stop at the first all-a row, the
//     passes, the textbook notation, the columns in file order, the tableau
//     after each step, LaTeX), the JSON as the tests' own reader reads it,
//     which knows the notations and the column orders, and the chase it
//     tells checked as told, the stop included; the Markdown and the LaTeX
//     valid UTF-8.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/schema_reader.h"
#include "core/verdict.h"
#include "explain/explain.h"
#include "explain/explained_schema.h"
#include "explain_checker.h"
#include "explanation_json.h"

namespace {

using nlohmann::json;

// The options that an input is explained with, one row each; the first
// byte of the input chooses the row. Both writers run with the options of
// the row, `json` set for the one.
const struct OptionSet {
  const char* name;
  void (*set)(ExplainOptions& options);
  bool told = false;  // checked through the tests' reader of the JSON
} kOptionSets[] = {
    {"every step", [](ExplainOptions&) {}},
    {"--max-steps 0", [](ExplainOptions& o) { o.maxSteps = 0; }},
    {"--max-steps 1", [](ExplainOptions& o) { o.maxSteps = 1; }},
    {"--max-steps 3", [](ExplainOptions& o) { o.maxSteps = 3; }},
    {"--order passes", [](ExplainOptions& o) { o.order = StepOrder::kPasses; }},
    {"--stop first-row", [](ExplainOptions& o) { o.stop = StopRule::kFirstRow; }, true},
    {"--order passes --stop first-row --notation textbook",
     [](ExplainOptions& o) {
       o.order = StepOrder::kPasses;
       o.stop = StopRule::kFirstRow;
       o.notation = Notation::kTextbook;
     },
     true},
    {"--columns file --tableaux each --notation textbook",
     [](ExplainOptions& o) {
       o.columns = ColumnOrder::kFile;
       o.tableaux = TableauxShown::kEach;
       o.notation = Notation::kTextbook;
     },
     true},
};

// The checker runs the plain reference chase: only where it is cheap (the
// estimate of fuzz_run, about one pass's work).
constexpr std::size_t kReferenceBudget = 100000;

const char* optionsName = "";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_explain (%s): %s\n", optionsName, what.c_str());
  std::abort();
}

void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

// Whether `bytes` is valid UTF-8, decoded here code point by code point
// (RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF, no
// sequence cut short), apart from the tool's own validator.
bool validUtf8(std::string_view bytes) {
  static const std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    const int extra = lead < 0x80                    ? 0
                      : lead >= 0xC2 && lead <= 0xDF ? 1
                      : lead >= 0xE0 && lead <= 0xEF ? 2
                      : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                     : -1;
    if (extra < 0 || bytes.size() - i <= static_cast<std::size_t>(extra)) return false;
    std::uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// The lines that the tool reads: cut at '\n', nothing after the blank line
// that ends the second section.
std::vector<std::string> linesRead(std::string_view bytes) {
  std::vector<std::string> lines;
  int blanks = 0;
  for (std::size_t start = 0; start < bytes.size() && blanks < 2;) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(start, end - start));
    blanks += lines.back().empty();
    start = end + 1;
  }
  return lines;
}

// The schema as the explanation reads it, against the lines themselves:
// each component and dependency is what the line of its number says (the
// lists are readSchemaFile's, which fuzz_run checks against the lines).
void checkReading(const std::string& bytes, const ExplainedSchema& schema) {
  check(schema.componentLines.size() == schema.components.size() &&
            schema.dependencyLines.size() == schema.dependencyCount(),
        "not one line number per component and dependency");
  const std::vector<std::string> lines = linesRead(bytes);
  AttributeNameSet names;
  for (std::size_t i = 0; i < schema.componentLines.size(); ++i) {
    const std::size_t line = schema.componentLines[i];
    check(line >= 1 && line <= lines.size() && (i == 0 || line > schema.componentLines[i - 1]),
          "component line numbers out of order");
    check(parseComponentLine(lines[line - 1], names) == componentNames(schema, i),
          "a component is not what its line says");
  }
  for (std::size_t d = 0; d < schema.dependencyLines.size(); ++d) {
    const std::size_t line = schema.dependencyLines[d];
    check(line >= 1 && line <= lines.size() && (d == 0 || line > schema.dependencyLines[d - 1]),
          "dependency line numbers out of order");
    check(parseDependencyLine(lines[line - 1], names) == schema.dependency(d),
          "a dependency is not what its line says");
  }
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  check(schema.utf8 == validUtf8(text), "the lines' UTF-8 validity is not the decoder's");
}

std::string explained(const ExplainedSchema& schema, ExplainOptions options, bool asJson) {
  options.json = asJson;
  std::ostringstream out;
  out.exceptions(std::ios::badbit);
  writeExplanation(out, schema, options);
  return out.str();
}

std::string hexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

// "a" is 0, "b<i>" is i.
Symbol symbolOf(const json& text) {
  const std::string s = text.get<std::string>();
  if (s == "a") return kDistinguishedSymbol;
  check(s.size() > 1 && s[0] == 'b', "a symbol is neither a nor b<i>");
  return static_cast<Symbol>(std::stol(s.substr(1)));
}

// The JSON's sizes, names and line numbers against the schema.
void checkSchemaPart(const json& doc, const ExplainedSchema& schema) {
  check(doc.at("rows") == schema.components.size(), "rows");
  check(doc.at("columns") == schema.attributes.size(), "columns");
  const json& attributes = doc.at("attributes");
  check(attributes.size() == schema.attributes.size(), "one attribute per column");
  for (std::size_t k = 0; k < attributes.size(); ++k) {
    check(attributes[k].at("column") == k + 1, "attribute numbering");
    check(attributes[k].at("hex") == hexOf(schema.attributes[k]), "an attribute's bytes in hex");
  }
  const json& components = doc.at("components");
  check(components.size() == schema.components.size(), "one entry per component");
  for (std::size_t i = 0; i < components.size(); ++i) {
    check(components[i].at("line") == schema.componentLines[i], "a component's line");
    check(components[i].at("names").size() == schema.components[i].size(), "a row's names");
  }
  const json& dependencies = doc.at("dependencies");
  check(dependencies.size() == schema.dependencyCount(), "one entry per dependency");
  for (std::size_t d = 0; d < dependencies.size(); ++d) {
    check(dependencies[d].at("line") == schema.dependencyLines[d], "a dependency's line");
  }
}

// The steps that the JSON lists, numbered from 1 in order, each with the
// line of its dependency.
std::vector<RecordedStep> stepsOf(const json& doc, const ExplainedSchema& schema) {
  std::vector<RecordedStep> steps;
  for (const json& s : doc.at("steps")) {
    check(s.at("step") == steps.size() + 1, "steps out of order");
    const std::size_t dependency = s.at("dependency").get<std::size_t>() - 1;
    check(dependency < schema.dependencyCount(), "a step's dependency does not exist");
    check(s.at("line") == schema.dependencyLines[dependency], "a step's line");
    const json& rows = s.at("rows");
    check(rows.size() == 2 && rows[0] < rows[1], "a step's rows");
    steps.push_back({static_cast<std::uint32_t>(dependency), rows[0].get<std::uint32_t>() - 1,
                     rows[1].get<std::uint32_t>() - 1, s.at("column").get<std::uint32_t>() - 1,
                     symbolOf(s.at("replaced")), symbolOf(s.at("by")),
                     s.at("cells").get<std::uint32_t>()});
  }
  return steps;
}

// Replays steps on a copy of `start`, for the rows a partial view leaves out.
SymbolMatrix replayed(SymbolMatrix rows, const std::vector<RecordedStep>& steps) {
  for (const RecordedStep& step : steps) {
    if (step.column >= (rows.empty() ? 0 : rows[0].size())) continue;
    for (std::vector<Symbol>& row : rows) {
      if (row[step.column] == step.replaced) row[step.column] = step.by;
    }
  }
  return rows;
}

// A tableau as the JSON gives it (`view`): the rows it lists must be those
// of `expected`, a final one's each with its changed columns, and a
// complete one lists every row.
void checkTableau(const json& view, const SymbolMatrix& start, const SymbolMatrix& expected) {
  const bool complete = view.at("complete").get<bool>();
  if (complete) check(view.at("rows").size() == expected.size(), "a complete tableau lacks rows");
  for (const json& row : view.at("rows")) {
    const std::size_t i = row.at("row").get<std::size_t>() - 1;
    check(i < expected.size(), "a row that does not exist");
    std::vector<Symbol> cells(expected[i].size(), complete ? 0 : symbolOf(row.at("others")));
    if (complete) {
      check(row.at("cells").size() == cells.size(), "a row's cells");
      for (std::size_t k = 0; k < cells.size(); ++k) cells[k] = symbolOf(row.at("cells")[k]);
    } else {
      for (const json& entry : row.at("entries")) {
        cells.at(entry.at(0).get<std::size_t>() - 1) = symbolOf(entry.at(1));
      }
    }
    check(cells == expected[i], "a row of a tableau differs from the start or the steps' end");
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      if (cells[k] != start[i][k]) changed.push_back(k + 1);
    }
    if (complete && row.contains("changed")) {
      check(row.at("changed") == changed, "the changed cells of a row");
    }
  }
}

// The starting tableau built here: 0 where the component names the column.
SymbolMatrix startOf(const ExplainedSchema& schema) {
  SymbolMatrix rows;
  for (std::size_t i = 0; i < schema.components.size(); ++i) {
    std::vector<Symbol> row(schema.attributes.size(), Tableau::rowSymbol(i));
    const Component names = componentNames(schema, i);
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (std::find(names.begin(), names.end(), schema.attributes[k]) != names.end()) row[k] = 0;
    }
    rows.push_back(row);
  }
  return rows;
}

// The cost estimate of fuzz_run for one pass of the reference chase.
std::size_t referenceCost(const ExplainedSchema& schema) {
  std::size_t names = schema.dependencyCount() + 1;
  for (const FunctionalDependency& d : dependencyListOf(schema))
    names += d.lhs.size() + d.rhs.size();
  const std::size_t rows = schema.components.size();
  return rows * rows * names * (schema.attributes.size() + rows + 1);
}

// The Markdown's verdict and steps: the verdict's meaning in parentheses,
// a numbered line per step listed, and the total where the list is cut.
struct MarkdownFacts {
  bool lossless = false;
  std::size_t listed = 0;
  std::size_t total = 0;
};

MarkdownFacts factsOf(const std::string& markdown) {
  MarkdownFacts facts;
  const std::size_t steps = markdown.find("\n## Steps\n\n");
  const std::size_t final = markdown.find("\n## Final tableau\n");
  const std::size_t verdict = markdown.find("\n## Verdict\n\n**");
  check(steps != std::string::npos && final > steps && verdict > final &&
            verdict != std::string::npos,
        "the Markdown lacks its sections");
  std::istringstream lines(markdown.substr(steps, final - steps));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t digits = line.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos && line.compare(digits, 2, ". ") == 0) {
      check(std::stoul(line.substr(0, digits)) == facts.listed + 1, "Markdown steps out of order");
      ++facts.listed;
    }
    const std::size_t of = line.rfind(" of ");
    // "Steps 2 to 9 of 9 are not shown", or for one step "Step 9 of 9 is not shown".
    if ((line.rfind("Steps ", 0) == 0 || line.rfind("Step ", 0) == 0) && of != std::string::npos) {
      facts.total = std::stoul(line.substr(of + 4));
    }
  }
  if (facts.total == 0) facts.total = facts.listed;
  const std::size_t meaning = markdown.find("** (", verdict);
  check(meaning != std::string::npos, "the Markdown verdict has no meaning");
  facts.lossless = markdown.compare(meaning, 14, "** (lossless):") == 0;
  return facts;
}

void checkExplanations(const ExplainedSchema& schema, const ExplainOptions& options) {
  const std::string markdown = explained(schema, options, false);
  const std::string text = explained(schema, options, true);
  check(validUtf8(markdown), "the Markdown is not valid UTF-8");
  // The parser takes nothing but UTF-8, in strings and out of them.
  const json doc = json::parse(text);
  checkSchemaPart(doc, schema);
  const bool lossless = doc.at("verdict").at("lossless").get<bool>();
  check(lossless ==
            isLosslessJoin(schema.attributes, dependencyListOf(schema), decompositionOf(schema)),
        "the explanation's verdict is not the tool's");
  check(doc.at("instance").is_null() == lossless,
        "a counterexample goes with a lossy verdict only");
  const json& two = doc.at("twoComponents");
  check(two.is_null() == (schema.components.size() != 2),
        "the two-component test goes with two components only");
  check(two.is_null() || two.at("lossless").get<bool>() == lossless,
        "the two-component test disagrees with the chase");
  const std::size_t stepCount = doc.at("stepCount").get<std::size_t>();
  const std::vector<RecordedStep> steps = stepsOf(doc, schema);
  check(
      doc.at("stepsShown") == steps.size() && steps.size() == std::min(stepCount, options.maxSteps),
      "the steps shown are not as many as --max-steps allows");
  const MarkdownFacts facts = factsOf(markdown);
  check(facts.lossless == lossless, "the Markdown's verdict is not the JSON's");
  check(facts.listed == steps.size() && facts.total == stepCount,
        "the Markdown's steps are not the JSON's");
  const SymbolMatrix start = startOf(schema);
  checkTableau(doc.at("start"), start, start);
  if (steps.size() < stepCount) return;
  const SymbolMatrix chased = replayed(start, steps);
  checkTableau(doc.at("final"), start, chased);
  if (referenceCost(schema) > kReferenceBudget) return;
  ChaseRecord record;
  record.chased = Tableau::fromRows(schema.attributes.size(), chased);
  record.steps = steps;
  record.lossless = lossless;
  if (lossless) {
    record.proofRow = doc.at("proof").at("row").get<std::size_t>() - 1;
    for (const json& s : doc.at("proof").at("steps")) {
      record.proofSteps.push_back(s.get<std::size_t>() - 1);
    }
  }
  const std::string wrong =
      checkChaseRecord(start, dependencyListOf(schema), schema.attributes, record);
  if (!wrong.empty()) fail("the explanation's steps do not replay: " + wrong);
  if (!doc.at("final").at("complete").get<bool>()) return;
  const std::string analyses = checkToldAnalyses(*parseJson(text), schema);
  if (!analyses.empty()) fail("the analyses do not hold: " + analyses);
}

// The textbook's options: the JSON read back by the tests' reader (where it lists every step
// and shows its tableaux in full) and its chase checked as told.
void checkToldExplanation(const ExplainedSchema& schema, ExplainOptions options) {
  const std::string markdown = explained(schema, options, false);
  check(validUtf8(markdown), "the Markdown is not valid UTF-8");
  const std::string text = explained(schema, options, true);
  check(json::accept(text), "the JSON does not parse");
  options.latex = LatexForm::kDocument;
  check(validUtf8(explained(schema, options, false)), "the LaTeX is not valid UTF-8");
  const std::size_t cells = schema.components.size() * schema.attributes.size();
  if (cells > kFullTableauCells || referenceCost(schema) > kReferenceBudget) return;
  const std::optional<JsonValue> document = parseJson(text);
  check(document.has_value(), "the tests' reader does not take the JSON");
  ToldChase told;
  std::string wrong = readToldChase(*document, schema, told);
  if (!wrong.empty()) fail("the JSON as read back: " + wrong);
  wrong = checkToldChase(startOf(schema), dependencyListOf(schema), schema.attributes, options.stop,
                         told);
  if (!wrong.empty()) fail("the chase told does not check: " + wrong);
  wrong = checkToldAnalyses(*document, schema);
  if (!wrong.empty()) fail("the analyses do not hold: " + wrong);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const OptionSet& set = kOptionSets[data[0] % std::size(kOptionSets)];
  optionsName = set.name;
  // The checks here read the columns in byte order, the tool's.
  ExplainOptions options;
  options.columns = ColumnOrder::kBytes;
  set.set(options);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::istringstream in(bytes);
  const ExplainedSchema schema = readExplainedSchema(in);
  checkReading(bytes, schema);
  try {
    if (set.told) {
      checkToldExplanation(schema, options);
      return 0;
    }
    checkExplanations(schema, options);
  } catch (const json::exception& e) {
    fail(std::string("the JSON: ") + e.what());
  }
  return 0;
}
