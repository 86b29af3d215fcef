// The options' words: each option with each of its values, forms that
// exclude each other, operands and "--", and the string form of the web
// calls.

#include "explain/explain_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The options as one line, so that each case is one row.
std::string dump(const ExplainOptions& o) {
  std::ostringstream out;
  out << (o.json ? "json" : "-") << ' ' << static_cast<int>(o.latex) << " max "
      << (o.maxSteps == SIZE_MAX ? std::string("all") : std::to_string(o.maxSteps)) << " order "
      << static_cast<int>(o.order) << " stop " << static_cast<int>(o.stop) << " notation "
      << static_cast<int>(o.notation) << " tableaux " << static_cast<int>(o.tableaux) << " columns "
      << static_cast<int>(o.columns);
  return out.str();
}

TEST(ParseExplainArguments, TakesEveryOptionAndItsValues) {
  static const struct {
    std::vector<std::string> args;
    const char* options;
    std::vector<std::size_t> operands;
  } cases[] = {
      {{"s"}, "- 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0", {0}},
      {{"--json", "s"}, "json 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0", {1}},
      {{"--latex", "s"}, "- 1 max all order 0 stop 0 notation 0 tableaux 0 columns 0", {1}},
      {{"s", "--latex-fragment"},
       "- 2 max all order 0 stop 0 notation 0 tableaux 0 columns 0",
       {0}},
      {{"--order", "passes", "--stop", "first-row", "--notation", "textbook", "--tableaux", "each",
        "--columns", "bytes", "s"},
       "- 0 max all order 1 stop 1 notation 1 tableaux 1 columns 1",
       {10}},
      {{"--order", "fast", "--stop", "fixpoint", "--notation", "rows", "--tableaux", "ends",
        "--columns", "file", "--max-steps", "0", "s"},
       "- 0 max 0 order 0 stop 0 notation 0 tableaux 0 columns 0",
       {12}},
      // Any count of digits; one beyond SIZE_MAX is every step.
      {{"--max-steps", "0003", "s"},
       "- 0 max 3 order 0 stop 0 notation 0 tableaux 0 columns 0",
       {2}},
      {{"--max-steps", "18446744073709551616", "s"},
       "- 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0",
       {2}},
      // A later value replaces an earlier one; a form may be repeated.
      {{"--order", "passes", "--order", "fast", "--json", "--json", "s"},
       "json 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0",
       {6}},
      // "--" ends the options; "-" alone is an operand; operands are counted, not judged.
      {{"--", "--json"}, "- 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0", {1}},
      {{"-", "a", "b"}, "- 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0", {0, 1, 2}},
      {{}, "- 0 max all order 0 stop 0 notation 0 tableaux 0 columns 0", {}},
  };
  for (const auto& c : cases) {
    const std::optional<ExplainArguments> parsed = parseExplainArguments(c.args);
    ASSERT_TRUE(parsed) << testing::PrintToString(c.args);
    EXPECT_EQ(dump(parsed->options), c.options) << testing::PrintToString(c.args);
    EXPECT_EQ(parsed->operands, c.operands) << testing::PrintToString(c.args);
  }
}

TEST(ParseExplainArguments, RefusesBadOptions) {
  static const std::vector<std::string> cases[] = {
      {"--xml", "s"},
      {"--order", "s"},  // "s" is no order
      {"--order"},
      {"--order", "Passes", "s"},
      {"--stop", "first_row", "s"},
      {"--notation", "", "s"},
      {"--tableaux", "all", "s"},
      {"--columns", "names", "s"},
      {"--max-steps", "-1", "s"},
      {"--max-steps", "1x", "s"},
      {"--json", "--latex", "s"},
      {"--latex", "--latex-fragment", "s"},
      {"--latex-fragment", "--json", "s"},
      {"--order=passes", "s"},
  };
  for (const auto& args : cases) {
    EXPECT_FALSE(parseExplainArguments(args)) << testing::PrintToString(args);
  }
}

TEST(ParseExplainOptions, TakesTheWordsOfOneString) {
  const std::optional<ExplainOptions> options =
      parseExplainOptions("  --json\t--order passes  --max-steps 3 ");
  ASSERT_TRUE(options);
  EXPECT_EQ(dump(*options), "json 0 max 3 order 1 stop 0 notation 0 tableaux 0 columns 0");
  EXPECT_EQ(dump(*parseExplainOptions("")), dump(ExplainOptions{}));
  EXPECT_FALSE(parseExplainOptions("--json schema.txt"));  // no operand
  EXPECT_FALSE(parseExplainOptions("--order"));
  EXPECT_FALSE(parseExplainOptions("--json --latex"));
}

}  // namespace
