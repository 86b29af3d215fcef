// lossless-join-explain as a user runs it: its output on a shipped example
// with each option, the command line, its messages and exit statuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "explain/explain.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "test_util.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace {

// What writeExplanation gives for a schema file holding `bytes` with the options of `words`:
// what the command must print.
std::string explained(const std::string& bytes, const std::string& words = "") {
  std::istringstream in(bytes);
  std::ostringstream out;
  writeExplanation(out, readExplainedSchema(in), *parseExplainOptions(words));
  return out.str();
}

class ExplainToolTest : public testing::Test {
 protected:
  ToolRun explain(const std::vector<std::string>& args, RunOptions options = {}) const {
    options.tool = LJ_EXPLAIN_PATH;
    return runTool(args, options);
  }
  std::string write(const std::string& name, std::string_view bytes) const {
    writeFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  TempDir dir_;
};

TEST_F(ExplainToolTest, WritesTheExplanation) {
  const std::string schema = write("schema.txt", exampleAsRead("five-components.txt"));
  static const std::vector<std::string> cases[] = {
      {},
      {"--json"},
      {"--max-steps", "3"},
      {"--max-steps", "3", "--json"},
      {"--json", "--max-steps", "0"},
      {"--order", "passes", "--stop", "first-row", "--latex"},
      {"--notation", "textbook", "--tableaux", "each", "--columns", "bytes", "--latex-fragment"},
      {"--json", "--tableaux", "each", "--max-steps", "1", "--order", "passes"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> args = options;
    args.push_back(schema);
    const ToolRun run = explain(args);
    EXPECT_EQ(run.status, 0);
    std::string words;
    for (const std::string& option : options) words += option + " ";
    EXPECT_EQ(run.out, storedText(explained(exampleAsRead("five-components.txt"), words)));
    EXPECT_EQ(run.err, "");
  }
  // "--" ends the options.
  const std::string dashed = write("-json", "A,B\n");
  const ToolRun run = explain({"--", dashed});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, storedText(explained("A,B\n")));
}

TEST_F(ExplainToolTest, CommandLineErrorsAndMessages) {
  const std::string schema = write("schema.txt", "A,B\n");
  const std::string usage = std::string(kExplainUsage) + "\n";
  const std::string openError = "File open error!\n";
  const struct {
    std::vector<std::string> args;
    std::string out;
    int status;
  } cases[] = {
      {{}, usage, 1},
      {{"schema", "schema"}, usage, 1},
      {{"--xml", "schema"}, usage, 1},
      {{"--max-steps", "schema"}, usage, 1},
      {{"schema", "--max-steps"}, usage, 1},
      {{"--max-steps", "-1", "schema"}, usage, 1},
      {{"--max-steps", "1x", "schema"}, usage, 1},
      {{"--max-steps", "", "schema"}, usage, 1},
      {{"--order", "schema"}, usage, 1},
      {{"--json", "--latex", "schema"}, usage, 1},
      {{"--notation", "textbook"}, usage, 1},
      {{"--version"}, "lossless-join-explain 1.0.0\n", 0},
      {{"--help"}, usage + kExplainOptionsHelp, 0},
      {{"--help", "schema"}, usage, 1},
      {{"missing.txt"}, openError, 1},
      {{"folder"}, openError, 1},
  };
  fs::create_directory(dir_.path() / "folder");
  for (const auto& c : cases) {
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
      args.push_back(arg == "schema"                           ? schema
                     : arg == "missing.txt" || arg == "folder" ? (dir_ / arg).string()
                                                               : arg);
    }
    const ToolRun run = explain(args);
    EXPECT_EQ(run.out, storedText(c.out)) << testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(run.err, "");
  }
}

#ifndef _WIN32
TEST_F(ExplainToolTest, ReadAndWriteErrors) {
  const ToolRun run = explain({"/proc/self/mem"});
  EXPECT_EQ(run.out, "File read error!\n");
  EXPECT_EQ(run.status, 1);
  // Standard output that cannot take the explanation is a failure.
  const std::string schema = write("schema.txt", exampleAsRead("five-components.txt"));
  std::string command = "'";
  command += LJ_EXPLAIN_PATH;
  command += "' '" + schema + "' >/dev/full 2>/dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(ExplainToolTest, OutOfMemory) {
  if (const char* why = addressSpaceLimitUnusable()) GTEST_SKIP() << why;
  const std::string schema = write("schema.txt", std::string(64u << 20, 'A') + "\n\nA->B\n");
  RunOptions options;
  options.addressSpaceLimit = 128u << 20;
  const ToolRun run = explain({schema}, options);
  EXPECT_EQ(run.out, "Out of memory!\n");
  EXPECT_EQ(run.status, 1);
}
#endif

}  // namespace
