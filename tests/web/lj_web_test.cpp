// The web calls, built natively: lj_explain_options gives what the explain
// command writes with the same words, and the command's usage line for
// words it refuses; lj_explain is the same as its --json form.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "explain/explain.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "test_util.h"

// Compares the web calls with the core library called directly on the same schema and option
// words. Each result passes through taken, which copies it and frees the original, so the checks
// work on strings they own. Accepted words must give the bytes that writeExplanation produces;
// refused words must give no data, the usage line and status 1.
struct LjResult;
extern "C" {
// C linkage leaves parameter types out of the symbol, so a signature changed only in
// web/lj_web.cpp could still link; keep both in step.
LjResult* lj_explain(const char* bytes, std::size_t size, int maxSteps, int windowsLineEnds);
LjResult* lj_explain_options(const char* bytes, std::size_t size, const char* options,
                             int windowsLineEnds);
const char* lj_result_data(const LjResult* result);
std::size_t lj_result_size(const LjResult* result);
const char* lj_result_message(const LjResult* result);
int lj_result_status(const LjResult* result);
void lj_result_free(LjResult* result);
}

namespace {

struct Result {
  std::string data;
  std::string message;
  int status;
};

Result taken(LjResult* result) {
  // Copy before freeing, since the data pointer leads into the result's own string; the explicit
  // size keeps any NUL bytes.
  Result taken{std::string(lj_result_data(result), lj_result_size(result)),
               lj_result_message(result), lj_result_status(result)};
  lj_result_free(result);
  return taken;
}

TEST(LjExplainOptions, WritesWhatTheCommandWrites) {
  const std::string schema = exampleAsRead("abcde.txt");
  static const char* const cases[] = {
      "",
      "--json",
      "--json --order passes --stop first-row",
      "--latex --notation textbook --tableaux each",
      "--latex-fragment --columns bytes --max-steps 1",
  };
  for (const char* words : cases) {
    std::istringstream in(schema);
    std::ostringstream expected;
    // The optional is dereferenced unchecked, so every entry in cases must parse.
    writeExplanation(expected, readExplainedSchema(in), *parseExplainOptions(words));
    const Result result = taken(lj_explain_options(schema.data(), schema.size(), words, 0));
    EXPECT_EQ(result.data, expected.str()) << words;
    EXPECT_EQ(result.message, "") << words;
    EXPECT_EQ(result.status, 0) << words;
  }
  EXPECT_EQ(taken(lj_explain_options(schema.data(), schema.size(), "--json --max-steps 2", 0)).data,
            taken(lj_explain(schema.data(), schema.size(), 2, 0)).data);
}

TEST(LjExplainOptions, RefusesWhatTheCommandRefuses) {
  for (const char* words : {"--xml", "--order", "--json --latex", "schema.txt"}) {
    // The options are parsed before the schema is read, so these two bytes never produce output.
    const Result result = taken(lj_explain_options("A\n", 2, words, 0));
    EXPECT_EQ(result.data, "") << words;
    EXPECT_EQ(result.message, kExplainUsage) << words;
    EXPECT_EQ(result.status, 1) << words;
  }
}

}  // namespace
