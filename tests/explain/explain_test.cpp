// The explanation: golden Markdown and JSON outputs of textbook cases, odd
// names, large tableaux shown in part and the step limit.

#include "explain/explain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ios>
#include <new>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/name_index.h"
#include "explain/display.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "explain/proof_forest.h"
#include "explain_checker.h"
#include "explanation_json.h"
#include "plain_proof_forest.h"
#include "random_case.h"
#include "test_util.h"

namespace fs = std::filesystem;

namespace {

ExplainedSchema schemaOf(const std::string& bytes) {
  std::istringstream in(bytes);
  return readExplainedSchema(in);
}

std::string explained(const std::string& bytes, bool json = false,
                      std::size_t maxSteps = SIZE_MAX) {
  std::ostringstream out;
  writeExplanation(out, schemaOf(bytes), ExplainOptions{json, maxSteps});
  return out.str();
}

std::string explained(const std::string& bytes, const ExplainOptions& options) {
  std::ostringstream out;
  writeExplanation(out, schemaOf(bytes), options);
  return out.str();
}

TEST(ReadExplainedSchema, KeepsEachLineNumber) {
  const ExplainedSchema schema = schemaOf("A,B\nB,C\n\nB->C\nA\n\nignored\n");
  EXPECT_EQ(schema.componentLines.list(), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(schema.dependencyLines.list(), (std::vector<std::size_t>{4, 5}));
  EXPECT_EQ(schema.attributes, (AttributeList{"A", "B", "C"}));
  EXPECT_TRUE(schema.utf8);
  // Lines of blanks are not blank; a dependency section may start the file.
  const ExplainedSchema odd = schemaOf("\n \nA->B\n\xE9");
  EXPECT_TRUE(odd.componentLines.empty());
  EXPECT_EQ(odd.dependencyLines.list(), (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_FALSE(odd.utf8);
  EXPECT_TRUE(schemaOf("").componentLines.empty());
}

// Each golden file is the exact output for one shipped example (or an input
// beside the goldens) with the options given, which parseExplainOptions reads.
TEST(WriteExplanation, MatchesTheGoldenOutputs) {
  static const struct {
    const char* input;
    const char* options;
    const char* golden;
  } cases[] = {
      {"lossless.txt", "", "lossless.md"},
      {"lossless.txt", "--json", "lossless.json"},
      {"five-components.txt", "", "five-components.md"},
      {"five-components.txt", "--json", "five-components.json"},
      {"five-components.txt", "--max-steps 2", "five-components-max-steps-2.md"},
      {"five-components.txt", "--json --max-steps 2", "five-components-max-steps-2.json"},
      {"three-components-lossy.txt", "", "three-components-lossy.md"},
      {"three-components-lossy.txt", "--json", "three-components-lossy.json"},
      {"odd-lines.txt", "", "odd-lines.md"},
      {"odd-lines.txt", "--json", "odd-lines.json"},
      // Each option on a lossless and a lossy textbook case: Elmasri and Navathe's EMP_PROJ
      // and EMP_LOCS decompositions, whose file order is not byte order and whose
      // PNUMBER->PNAME,PLOCATION the fast order splits in byte order.
      {"emp-proj.txt", "", "emp-proj.md"},
      {"emp-proj.txt", "--json", "emp-proj.json"},
      {"emp-proj.txt", "--order passes", "emp-proj-passes.md"},
      {"emp-proj.txt", "--order passes --json", "emp-proj-passes.json"},
      {"emp-proj.txt", "--stop first-row", "emp-proj-first-row.md"},
      {"emp-proj.txt", "--notation textbook", "emp-proj-textbook.md"},
      {"emp-proj.txt", "--tableaux each", "emp-proj-each.md"},
      {"emp-proj.txt", "--tableaux each --json", "emp-proj-each.json"},
      {"emp-proj.txt", "--columns bytes", "emp-proj-bytes.md"},
      {"emp-proj.txt", "--latex", "emp-proj.tex"},
      {"emp-proj.txt", "--latex-fragment", "emp-proj-fragment.tex"},
      {"emp-locs.txt", "", "emp-locs.md"},
      {"emp-locs.txt", "--json", "emp-locs.json"},
      {"emp-locs.txt", "--order passes", "emp-locs-passes.md"},
      {"emp-locs.txt", "--order passes --json", "emp-locs-passes.json"},
      {"emp-locs.txt", "--stop first-row", "emp-locs-first-row.md"},
      {"emp-locs.txt", "--notation textbook", "emp-locs-textbook.md"},
      {"emp-locs.txt", "--tableaux each", "emp-locs-each.md"},
      {"emp-locs.txt", "--tableaux each --json", "emp-locs-each.json"},
      {"emp-locs.txt", "--columns bytes", "emp-locs-bytes.md"},
      {"emp-locs.txt", "--latex", "emp-locs.tex"},
      {"emp-locs.txt", "--latex-fragment", "emp-locs-fragment.tex"},
      // The stop shortens the proof: steps 1 and 3 of the fast order make row 2 all a. Then
      // every option at once, as a teacher would set them for slides.
      {"abcde.txt", "--stop first-row", "abcde-first-row.md"},
      {"abcde.txt", "--order passes --stop first-row --notation textbook --tableaux each",
       "abcde-all.md"},
      {"abcde.txt", "--order passes --stop first-row --notation textbook --tableaux each --json",
       "abcde-all.json"},
      {"abcde.txt", "--order passes --stop first-row --notation textbook --tableaux each --latex",
       "abcde-all.tex"},
      // Names that LaTeX must escape or cannot set, in UTF-8 and in Windows-1250.
      {"odd-names-utf8.txt", "--latex", "odd-names-utf8.tex"},
      {"odd-names-1250.txt", "--latex --notation textbook", "odd-names-1250.tex"},
  };
  for (const auto& c : cases) {
    const fs::path beside = fs::path(LJ_GOLDEN_DIR) / c.input;
    const std::string input =
        fs::exists(beside) ? linesAsRead(readFile(beside)) : exampleAsRead(c.input);
    const std::optional<ExplainOptions> options = parseExplainOptions(c.options);
    ASSERT_TRUE(options) << c.options;
    std::ostringstream out;
    writeExplanation(out, schemaOf(input), *options);
    EXPECT_EQ(out.str(), readFile(fs::path(LJ_GOLDEN_DIR) / c.golden)) << c.golden;
  }
}

TEST(WriteExplanation, ShowsOddNamesUnambiguously) {
  static const struct {
    const char* comment;
    std::string schema;
    const char* component;  // as the Markdown shows row 1
    const char* names;      // as the JSON lists row 1's names
  } cases[] = {
      {"empty name", std::string(",A\n"), R"(`"",A`)", R"(["\"\"", "A"])"},
      {"carriage return", std::string("A\r,B\n"), R"(`"A\r",B`)", R"(["\"A\\r\"", "B"])"},
      {"NUL", std::string("A\0B\n", 4), R"(`"A\x00B"`)", R"(["\"A\\x00B\""])"},
      {"E9 in a file that is not UTF-8", std::string("caf\xE9\n"), "`caf\xC3\xA9`",
       "[\"caf\xC3\xA9\"]"},
      {"UTF-8", std::string("caf\xC3\xA9\n"), "`caf\xC3\xA9`", "[\"caf\xC3\xA9\"]"},
      {"bar", std::string("A|B\n"), R"(`"A|B"`)", R"(["\"A|B\""])"},
      {"arrow in a component", std::string("A->B\n"), R"(`"A->B"`)", R"(["\"A->B\""])"},
      {"backticks", std::string("a``b\n"), R"(```"a``b"```)", R"(["\"a``b\""])"},
      {"a byte order mark and a zero-width space",
       std::string("\xEF\xBB\xBF"
                   "A,A\xE2\x80\x8B\n"),
       R"(`"\uFEFFA","A\u200B"`)", R"(["\"\\uFEFFA\"", "\"A\\u200B\""])"},
      {"the C1 control CSI",
       std::string("A\xC2\x9B"
                   "1m\n"),
       R"(`"A\u009B1m"`)", R"(["\"A\\u009B1m\""])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string markdown = explained(c.schema);
    EXPECT_NE(markdown.find("- row 1 (line 1): " + std::string(c.component) + "\n"),
              std::string::npos)
        << markdown;
    const std::string json = explained(c.schema, true);
    EXPECT_NE(json.find("\"names\": " + std::string(c.names) + "}"), std::string::npos) << json;
    EXPECT_TRUE(isValidUtf8(markdown));
    EXPECT_TRUE(isValidUtf8(json));
  }
  // Every byte value but the newline in one name: still one valid UTF-8 document.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n') everyByte.push_back(static_cast<char>(b));
  }
  EXPECT_TRUE(isValidUtf8(explained(everyByte + "\n\n" + everyByte + "->X\n", true)));
}

// In a spine, row i+1 changes in A0 by S->A0.
TEST(WriteExplanation, ShowsLargeTableauxInPart) {
  // 400 rows and 401 columns: 160,400 cells.
  const std::string lossy = explained(spine(400, "S->A0\n"));
  EXPECT_NE(lossy.find("The tableau has 400 rows and 401 columns, more than the 2000 cells "
                       "shown in full.\n\n## Steps"),
            std::string::npos);
  EXPECT_NE(lossy.find("399 rows have a changed cell."), std::string::npos);
  EXPECT_NE(lossy.find("- row 2: `S` a, `A0` a*, `A1` a; `b2` in every other column (1 cell "
                       "changed)\n"),
            std::string::npos);
  EXPECT_NE(lossy.find("- row 51: "), std::string::npos);
  EXPECT_EQ(lossy.find("- row 52: "), std::string::npos);
  EXPECT_NE(lossy.find("Only the first 50 changed rows are listed."), std::string::npos);
  // The fast order's large tableau is read off the chase and, for the counterexample, built
  // from it: the same counterexample in part as in passes, whose chase builds the tableau. The
  // only tables are the projections of r, the first 20 with their first 10 tuples each.
  ExplainOptions passes;
  passes.order = StepOrder::kPasses;
  const std::string inPasses = explained(spine(400, "S->A0\n"), passes);
  EXPECT_EQ(lossy.substr(lossy.find("## Counterexample")),
            inPasses.substr(inPasses.find("## Counterexample")));
  // Above 2^22 cells (2,100 rows and 2,101 columns) it is not built: no counterexample tables.
  const std::string huge = explained(spine(2100, "S->A0\n"), false, 0);
  EXPECT_EQ(huge.find("```text"), std::string::npos);
  EXPECT_NE(huge.find("are not computed for a tableau this large"), std::string::npos);
  // There the note on a name in no component reads the `a` cells of each row off the chase:
  // row 1, `a` on every other column from the start, makes the verdict lossy alone.
  std::string everyName = "S";
  for (int i = 0; i < 2100; ++i) everyName += ",A" + std::to_string(i);
  const std::string noComponent = "`X` is in no component, so its column is all `b`";
  for (const bool alone : {false, true}) {
    const std::string schema = (alone ? everyName + "\n" : "") + spine(2100, "X->S\n");
    const std::string text = explained(schema, false, 0);
    EXPECT_NE(text.find("are not computed for a tableau this large"), std::string::npos) << alone;
    EXPECT_NE(text.find(noComponent + (alone ? ", which alone makes the test lossy" : " (")),
              std::string::npos)
        << alone << text.substr(text.find("## Notes"));
  }
  EXPECT_GT(inPasses.find("```text"), inPasses.find("## Counterexample"));
  EXPECT_NE(inPasses.find("r is the final tableau above, 400 tuples over 401 attributes, shown "
                          "in part."),
            std::string::npos);
  EXPECT_NE(inPasses.find("On row 20's component `S,A19`: 400 tuples, the first 10 shown; the "
                          "all-`a` tuple comes from row 20, not among them."),
            std::string::npos);
  EXPECT_NE(inPasses.find("The projections on the other 380 components are not shown."),
            std::string::npos);
  EXPECT_LT(inPasses.size(), 200u * (399 + 400 + 400));
  // The output grows with the steps (399) and the input, not with the cells.
  EXPECT_LT(lossy.size(), 200u * (399 + 400 + 400));

  // Every A column joins S: row 1 becomes all a, and is listed without its cells.
  std::string all;
  for (int i = 0; i < 400; ++i) all += "S->A" + std::to_string(i) + "\n";
  const std::string lossless = explained(spine(400, all), true);
  EXPECT_NE(lossless.find("\"final\": {\"complete\": false, \"changedRows\": 400, \"rows\": [\n"
                          "    {\"row\": 1, \"others\": \"a\", \"entries\": [], \"changed\": [], "
                          "\"changedCells\": 399},\n"),
            std::string::npos)
      << lossless.substr(0, 3000);
  EXPECT_NE(lossless.find("\"start\": {\"complete\": false, \"rows\": []}"), std::string::npos);
}

TEST(WriteExplanation, MaxStepsCutsTheList) {
  const std::string schema = exampleAsRead("five-components.txt");
  const std::string none = explained(schema, false, 0);
  EXPECT_NE(none.find("## Steps\n\nSteps 1 to 9 of 9 are not shown (`--max-steps 0`).\n"),
            std::string::npos);
  EXPECT_NE(none.find("The proof keeps 8 of the 9 steps"), std::string::npos);
  const std::string json = explained(schema, true, 0);
  EXPECT_NE(json.find("\"steps\": [],\n  \"stepCount\": 9,\n  \"stepsShown\": 0,"),
            std::string::npos);
  // The proof is the whole chase's; the JSON says how many of its steps are listed.
  EXPECT_NE(json.find("\"proof\": {\"row\": 3, \"steps\": [1, 2, 3, 4, 5, 6, 7, 8], "
                      "\"stepsListed\": 0}"),
            std::string::npos);
  EXPECT_NE(explained(schema, true, 3)
                .find("\"steps\": [1, 2, 3, 4, 5, 6, 7, 8], "
                      "\"stepsListed\": 3}"),
            std::string::npos);
  EXPECT_EQ(explained(schema, false, 9), explained(schema));
  // One step left out is named alone.
  EXPECT_NE(explained(schema, false, 8).find("\nStep 9 of 9 is not shown (`--max-steps 8`).\n"),
            std::string::npos);
}

// A chain of 1,449 rows: 1,049,076 steps, a forest built on threads where there are threads
// and let go by one while the final tableau is written. The proof that the explanation gives
// is the one the plain forest finds from the same steps.
TEST(WriteExplanation, ProvesALongChainAsThePlainForestDoes) {
  const std::string bytes = chain(1450);
  const std::optional<JsonValue> document = parseJson(explained(bytes, true, 0));
  ASSERT_TRUE(document);
  const JsonValue& proof = (*document)["proof"];
  ASSERT_EQ(proof["row"].number, 1);
  std::vector<std::size_t> told;
  for (const JsonValue& step : proof["steps"].items) {
    told.push_back(static_cast<std::size_t>(step.number - 1));
  }

  const ExplainedSchema schema = schemaOf(bytes);
  const DependencyList dependencies = dependencyListOf(schema);
  const Tableau start = startTableauOf(schema);
  const NameIndex index(schema.attributes);
  const std::vector<RecordedStep> steps = chaseSteps(start, dependencies, schema.attributes, index);
  ASSERT_EQ((*document)["stepCount"].number, 1049076);
  ASSERT_EQ(steps.size(), std::size_t{1049076});
  plain::ProofForest plainForest(start, dependencies, schema.attributes, index);
  for (const RecordedStep& step : steps) plainForest.add(step);
  EXPECT_EQ(told, plainForest.explainRow(0));
}

TEST(WriteExplanation, EdgeCases) {
  static const struct {
    const char* comment;
    std::string schema;
    const char* shown;
  } cases[] = {
      {"empty file", "", "The decomposition has no component, so there is no row"},
      {"no dependencies", "A,B\nB,C\n", "No step: no two rows agree"},
      {"a component of every attribute", "A,B\nA\n\nA->B\n",
       "Row 1 holds only `a` from the start: no step is needed."},
      {"empty lhs", "A,B\nB,C\n\nC\n",
       "Rows 1 and 2 agree on the empty left side; by dependency 1 (line 4, `->C`)"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(explained(c.schema).find(c.shown), std::string::npos) << c.comment << "\n"
                                                                    << explained(c.schema);
  }
}

// Takes `room` bytes, then fails: each write after that passes nothing more (a full disk)
// or throws std::bad_alloc (a string stream out of memory).
class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(std::size_t room, bool throws) : room_(room), throws_(throws) {}
  const std::string& taken() const { return taken_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const auto size = static_cast<std::size_t>(n);
    const std::size_t passed = std::min(size, room_ - taken_.size());
    taken_.append(s, passed);
    if (passed < size && throws_) throw std::bad_alloc();
    return static_cast<std::streamsize>(passed);
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::size_t room_;
  bool throws_;
  std::string taken_;
};

// A write that fails, in the schema section (which a thread of its own writes where there
// are threads) or after it, comes out of writeExplanation as the stream's failure, or as the
// buffer's own exception, with the explanation's start written and nothing after it.
TEST(WriteExplanation, AFailedWriteEndsTheExplanation) {
  // Enough names for the schema section to be written by a thread of its own.
  const std::string bytes = spine(kThreadedSchemaNames / 2 + 1, "S->A0\n");
  ASSERT_TRUE(worthThreads(schemaOf(bytes)));
  for (const bool json : {false, true}) {
    const std::string whole = explained(bytes, json);
    const std::size_t schemaEnd = whole.find(json ? "  \"rows\": " : "## Starting tableau");
    ASSERT_NE(schemaEnd, std::string::npos);
    for (const std::size_t room : {std::size_t{0}, std::size_t{1}, schemaEnd / 2, schemaEnd,
                                   schemaEnd + 1, whole.size() - 1}) {
      for (const bool throws : {false, true}) {
        FailingBuffer buffer(room, throws);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        const ExplainedSchema schema = schemaOf(bytes);
        const ExplainOptions options{json, SIZE_MAX};
        if (throws) {
          EXPECT_THROW(writeExplanation(out, schema, options), std::bad_alloc) << room;
        } else {
          EXPECT_THROW(writeExplanation(out, schema, options), std::ios_base::failure) << room;
        }
        EXPECT_EQ(buffer.taken(), whole.substr(0, room)) << json << " " << room;
      }
    }
  }
}

// The listed steps of a Markdown or LaTeX explanation: its numbered items.
std::size_t listedSteps(const std::string& text, bool latex) {
  std::size_t count = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t digits = line.find_first_not_of("0123456789", latex ? 6 : 0);
    if (latex ? line.rfind("\\item[", 0) == 0 && digits > 6 && line.compare(digits, 2, ".]") == 0
              : digits > 0 && digits != std::string::npos && line.compare(digits, 2, ". ") == 0) {
      ++count;
    }
  }
  return count;
}

// Every combination of the options on random schema files: the JSON, read back without the
// writers' code, tells a chase that passes the checker; Markdown and LaTeX list as many steps
// as the JSON counts, up to --max-steps, and are valid UTF-8.
TEST(WriteExplanation, EveryOptionCombinationPassesTheChecker) {
  std::mt19937 random(109);
  for (int trial = 0; trial < 120; ++trial) {
    const std::string bytes = randomSchema(random, trial % 5 == 0 ? 11 : 6);
    const ExplainedSchema schema = schemaOf(bytes);
    const SymbolMatrix start =
        toMatrix(buildInitialTableau(decompositionOf(schema), schema.attributes));
    for (int combination = 0; combination < 32; ++combination) {
      ExplainOptions options;
      options.order = static_cast<StepOrder>(combination & 1);
      options.stop = static_cast<StopRule>(combination >> 1 & 1);
      options.notation = static_cast<Notation>(combination >> 2 & 1);
      options.tableaux = static_cast<TableauxShown>(combination >> 3 & 1);
      options.columns = static_cast<ColumnOrder>(combination >> 4 & 1);
      const std::string trace = "options " + std::to_string(combination) + " on\n" + bytes;
      options.json = true;
      const std::optional<JsonValue> json = parseJson(explained(bytes, options));
      ASSERT_TRUE(json) << trace;
      ToldChase told;
      ASSERT_EQ(readToldChase(*json, schema, told), "") << trace;
      ASSERT_EQ(checkToldAnalyses(*json, schema), "") << trace;
      ASSERT_EQ(
          checkToldChase(start, dependencyListOf(schema), schema.attributes, options.stop, told),
          "")
          << trace;
      for (const std::size_t maxSteps : {SIZE_MAX, std::size_t{1}}) {
        options.maxSteps = maxSteps;
        for (const LatexForm latex : {LatexForm::kNone, LatexForm::kDocument}) {
          options.json = false;
          options.latex = latex;
          const std::string text = explained(bytes, options);
          EXPECT_TRUE(isValidUtf8(text)) << trace;
          EXPECT_EQ(listedSteps(text, latex != LatexForm::kNone),
                    std::min(maxSteps, told.steps.size()))
              << trace << text;
        }
        options.latex = LatexForm::kNone;
      }
    }
  }
}

}  // namespace
