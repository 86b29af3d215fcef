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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;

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
  static const struct {
    std::vector<std::string> options;
    const char* same;  // the options, as words, with which writeExplanation writes the same
  } cases[] = {
      {{}, ""},
      {{"--json"}, "--json"},
      {{"--max-steps", "3"}, "--max-steps 3"},
      {{"--max-steps", "3", "--json"}, "--json --max-steps 3"},
      {{"--json", "--max-steps", "0"}, "--json --max-steps 0"},
      {{"--max-steps", "0003"}, "--max-steps 3"},
      // Any count of digits: one beyond the steps, or beyond SIZE_MAX, lists every step.
      {{"--max-steps", "10"}, ""},
      {{"--max-steps", "18446744073709551616"}, ""},
      {{"--json", "--max-steps", "0000000000000000000000000000000000000002"},
       "--json --max-steps 2"},
      {{"--order", "passes", "--stop", "first-row", "--latex"},
       "--latex --order passes --stop first-row"},
      {{"--notation", "textbook", "--tableaux", "each", "--columns", "bytes", "--latex-fragment"},
       "--latex-fragment --notation textbook --tableaux each --columns bytes"},
      {{"--json", "--tableaux", "each", "--max-steps", "1", "--order", "passes"},
       "--json --tableaux each --max-steps 1 --order passes"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.push_back(schema);
    const ToolRun run = explain(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, storedText(explained(exampleAsRead("five-components.txt"), c.same)))
        << testing::PrintToString(c.options);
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
  const std::string usage = std::string(kExplainUsage) + "\n";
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
      {{"--order", "schema"}, usage, 1},
      {{"--json", "--latex", "schema"}, usage, 1},
      {{"--notation", "textbook"}, usage, 1},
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
  // --help is the usage line, each option and where output and messages go.
  const ToolRun help = explain({"--help"});
  EXPECT_EQ(help.out, storedText(usage + kExplainHelp));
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

// A write that fails part way through the document (here at the file-size limit, after
// several writes, made by the thread that writes the document) ends the run with status 1
// and no message; what arrived is the document's start, up to the limit.
TEST_F(ExplainToolTest, AWriteThatFailsPartWayEndsTheRun) {
  std::string bytes;
  // Enough names for the writes to be made by a thread of their own.
  for (std::size_t i = 0; i < kThreadedSchemaNames / 2; ++i) {
    bytes.append("N").append(std::to_string(i)).append(",M\n");
  }
  bytes += "\nM->N0\n";
  const std::string schema = write("schema.txt", bytes);
  for (const char* form : {"", "--json"}) {
    const std::string whole = explained(bytes, form);
    constexpr std::size_t kLimit = 20000;
    ASSERT_GT(whole.size(), 3 * kLimit) << form;
    RunOptions options;
    options.fileSizeLimit = kLimit;
    options.timeoutSeconds = 20;
    const ToolRun run = explain(
        *form == 0 ? std::vector<std::string>{schema} : std::vector<std::string>{form, schema},
        options);
    EXPECT_EQ(run.status, 1) << form;
    EXPECT_EQ(run.err, "") << form;
    EXPECT_EQ(run.out, whole.substr(0, kLimit)) << form;
  }
}

// A FIFO whose writer stays open: the lines after the blank line that ends the reading are
// not counted, as reading on would wait for the writer; the explanation says so. A regular
// file with the same bytes gets them counted.
TEST_F(ExplainToolTest, LinesAfterTheEndOfAFifoAreNotWaitedFor) {
  const std::string bytes = "A,B\nB,C\n\nB->C\n\nC->A\n";
  const std::string fifo = (dir_ / "schema.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Open for reading and writing, so that the open does not wait and a writer stays.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  RunOptions options;
  options.timeoutSeconds = 20;
  const ToolRun piped = explain({"--json", fifo}, options);
  ::close(writer);
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("\"afterEnd\": {\"counted\": false, \"reason\": \"not-a-file\", "
                           "\"lines\": 0, \"textLines\": 0}"),
            std::string::npos)
      << piped.out;
  const ToolRun file = explain({write("schema.txt", bytes)});
  EXPECT_NE(file.out.find("- line 6: 1 line with text after the blank line"), std::string::npos)
      << file.out;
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
