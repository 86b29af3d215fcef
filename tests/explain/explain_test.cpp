// The explanation: golden Markdown and JSON outputs of textbook cases, odd
// names, large tableaux shown in part and the step limit.

#include "explain/explain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "explain/display.h"
#include "explain/explained_schema.h"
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

TEST(ReadExplainedSchema, KeepsEachLineNumber) {
  const ExplainedSchema schema = schemaOf("A,B\nB,C\n\nB->C\nA\n\nignored\n");
  EXPECT_EQ(schema.componentLines, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(schema.dependencyLines, (std::vector<std::size_t>{4, 5}));
  EXPECT_EQ(schema.attributes, (AttributeList{"A", "B", "C"}));
  EXPECT_TRUE(schema.utf8);
  // Lines of blanks are not blank; a dependency section may start the file.
  const ExplainedSchema odd = schemaOf("\n \nA->B\n\xE9");
  EXPECT_TRUE(odd.componentLines.empty());
  EXPECT_EQ(odd.dependencyLines, (std::vector<std::size_t>{2, 3, 4}));
  EXPECT_FALSE(odd.utf8);
  EXPECT_TRUE(schemaOf("").componentLines.empty());
}

// Each golden file is the exact output for one shipped example.
TEST(WriteExplanation, MatchesTheGoldenOutputs) {
  static const struct {
    const char* example;
    const char* golden;
    bool json;
    std::size_t maxSteps;
  } cases[] = {
      {"lossless.txt", "lossless.md", false, SIZE_MAX},
      {"lossless.txt", "lossless.json", true, SIZE_MAX},
      {"five-components.txt", "five-components.md", false, SIZE_MAX},
      {"five-components.txt", "five-components.json", true, SIZE_MAX},
      {"five-components.txt", "five-components-max-steps-2.md", false, 2},
      {"five-components.txt", "five-components-max-steps-2.json", true, 2},
      {"three-components-lossy.txt", "three-components-lossy.md", false, SIZE_MAX},
      {"three-components-lossy.txt", "three-components-lossy.json", true, SIZE_MAX},
      {"odd-lines.txt", "odd-lines.md", false, SIZE_MAX},
      {"odd-lines.txt", "odd-lines.json", true, SIZE_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(explained(exampleAsRead(c.example), c.json, c.maxSteps),
              readFile(fs::path(LJ_GOLDEN_DIR) / c.golden))
        << c.golden;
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
  EXPECT_NE(lossy.find("- row 2: `A0` a*, `A1` a, `S` a; `b2` in every other column (1 cell "
                       "changed)\n"),
            std::string::npos);
  EXPECT_NE(lossy.find("- row 51: "), std::string::npos);
  EXPECT_EQ(lossy.find("- row 52: "), std::string::npos);
  EXPECT_NE(lossy.find("Only the first 50 changed rows are listed."), std::string::npos);
  EXPECT_EQ(lossy.find("```text"), std::string::npos);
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
  EXPECT_EQ(explained(schema, false, 9), explained(schema));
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

}  // namespace
