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
#include "explain/explained_schema.h"
#include "test_util.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// What writeExplanation gives for a schema file holding `bytes`: what the command must print.
std::string explained(const std::string& bytes, bool json = false,
                      std::size_t maxSteps = SIZE_MAX) {
  std::istringstream in(bytes);
  std::ostringstream out;
  writeExplanation(out, readExplainedSchema(in), ExplainOptions{json, maxSteps});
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
  static const struct {
    std::vector<std::string> options;
    bool json;
    std::size_t maxSteps;
  } cases[] = {
      {{}, false, SIZE_MAX},
      {{"--json"}, true, SIZE_MAX},
      {{"--max-steps", "3"}, false, 3},
      {{"--max-steps", "3", "--json"}, true, 3},
      {{"--json", "--max-steps", "0"}, true, 0},
      {{"--max-steps", "0003"}, false, 3},
      // Any count of digits: one beyond the steps, or beyond SIZE_MAX, lists every step.
      {{"--max-steps", "10"}, false, SIZE_MAX},
      {{"--max-steps", "18446744073709551616"}, false, SIZE_MAX},
      {{"--json", "--max-steps", "0000000000000000000000000000000000000002"}, true, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(schema);
    const ToolRun run = explain(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              storedText(explained(exampleAsRead("five-components.txt"), c.json, c.maxSteps)));
    EXPECT_EQ(run.err, "");
  }
  // "--" ends the options.
  const std::string dashed = write("-json", "A,B\n");
  const ToolRun run = explain({"--", dashed});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, storedText(explained("A,B\n")));
}

// Standard output holds the document alone: every message goes to standard error.
TEST_F(ExplainToolTest, CommandLineErrorsAndMessages) {
  const std::string schema = write("schema.txt", "A,B\n");
  const std::string usage = "Usage: lossless-join-explain [--json] [--max-steps N] SCHEMA\n";
  const std::string openError = "File open error!\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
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
      {{"--max-steps", "+1", "schema"}, usage, 1},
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
    EXPECT_EQ(run.err, storedText(c.err)) << testing::PrintToString(c.args);
    EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.args);
    EXPECT_EQ(run.out, "");
  }
  const ToolRun version = explain({"--version"});
  EXPECT_EQ(version.out, storedText("lossless-join-explain 1.0.0\n"));
  EXPECT_EQ(version.status, 0);
  // --help starts with the usage line and tells where output and messages go.
  const ToolRun help = explain({"--help"});
  EXPECT_EQ(help.out.rfind(storedText(usage), 0), 0u) << help.out;
  EXPECT_NE(help.out.find("the messages to standard error"), std::string::npos) << help.out;
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(version.err + help.err, "");
}

#ifndef _WIN32
TEST_F(ExplainToolTest, ReadAndWriteErrors) {
  const ToolRun run = explain({"/proc/self/mem"});
  EXPECT_EQ(run.err, "File read error!\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  // Standard output that cannot take the document, or the help, is a failure
  // without a message.
  const std::string schema = write("schema.txt", exampleAsRead("five-components.txt"));
  for (const std::string& args : {"'" + schema + "'", "--json '" + schema + "'"s, "--help"s}) {
    std::string command = "'";
    command += LJ_EXPLAIN_PATH;
    command += "' " + args + " >/dev/full 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 1) << args;
    EXPECT_EQ(readFile(dir_ / "err"), "") << args;
  }
}

TEST_F(ExplainToolTest, OutOfMemory) {
  if (const char* why = addressSpaceLimitUnusable()) GTEST_SKIP() << why;
  const std::string schema = write("schema.txt", std::string(64u << 20, 'A') + "\n\nA->B\n");
  RunOptions options;
  options.addressSpaceLimit = 128u << 20;
  const ToolRun run = explain({schema}, options);
  EXPECT_EQ(run.err, "Out of memory!\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
}
#endif

}  // namespace
