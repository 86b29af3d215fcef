// The built executable on what only Windows does: CR LF line ends, wildcard
// expansion, file names without letter case, device names, and names
// outside the ANSI code page. Names here are UTF-8 (this file's encoding).

#include <filesystem>

#include "tool_test.h"

namespace fs = std::filesystem;

// A CR LF pair ends a line as LF does.
const std::vector<std::string> kLineEndsReadAsLf = {"\n", "\r\n"};

namespace {

TEST_F(ToolTest, ReportHasWindowsLineEnds) {
  static const struct {
    const char* comment;
    std::string schema;
    std::string report;
  } cases[] = {
      {"empty schema: 15 bytes", "", "\x0D\x0Avesztes\xE9ges\x0D\x0A"},
      {"six-line lossless report", "A,B\nB,C\n\nB->C\n",
       "A,B\r\nB,C\r\n\r\nB->C\r\n\r\nvesztes\xE9gmentes\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    expectSuccess({write("schema.txt", c.schema), path("report.txt")});
    EXPECT_EQ(read("report.txt"), c.report);
  }
}

// Each name is one that the ANSI code page cannot hold.
TEST_F(ToolTest, NamesOutsideTheAnsiCodePage) {
  const std::string content = "A,B\nB,C\n\nB->C\n";
  static const struct {
    const char* comment;
    std::string schema;
    std::string report;
  } cases[] = {
      {"Hungarian", "ő.txt", "ű.txt"},
      {"Greek", "σχήμα.txt", "αναφορά.txt"},
      {"CJK", "模式.txt", "报告.txt"},
      {"in folders of such names", "σχήμα/ő.txt", "ű/报告.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::create_directories(file(c.schema).parent_path());
    fs::create_directories(file(c.report).parent_path());
    write(c.schema, content);
    expectSuccess({path(c.schema), path(c.report)});
    EXPECT_EQ(read(c.report), storedText(content + "\n" + kLossless + "\n"));
    expectFailure({path(c.schema), path(c.schema)}, "File open error!");
    EXPECT_EQ(read(c.schema), content);
  }
}

TEST_F(ToolTest, LetterCaseAndDeviceNamesNameOneFile) {
  const std::string content = "A,B\nB,C\n\nB->C\n";
  write("schema.txt", content);
  write("Ő.txt", content);
  static const struct {
    const char* comment;
    std::string schema;
    std::string report;
  } cases[] = {
      {"letter case", "schema.txt", "SCHEMA.TXT"},
      {"letter case outside ASCII", "Ő.txt", "ő.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    expectFailure({path(c.schema), path(c.report)}, "File open error!");
    EXPECT_EQ(read(c.schema), content);
  }
  // The null device twice, in any letter case: it would read nothing and
  // take the verdict, as /dev/null does on POSIX.
  for (const char* report : {"NUL", "nul"}) {
    SCOPED_TRACE(report);
    expectFailure({"NUL", report}, "File open error!");
  }
}

// Folders of file names, the first of each the schema that one pattern names.
TEST_F(ToolTest, WildcardsAreExpandedBeforeTheArgumentsAreCounted) {
  const std::string schema = "A,B\nB,C\n\nB->C\n";
  static const struct {
    const char* comment;
    std::string folder;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> tooMany;  // patterns that name more than one file
    std::vector<std::string> patterns;              // patterns that name the schema alone
    std::string report;
  } cases[] = {
      {"ASCII names",
       "ascii",
       {"one.txt", "two.txt", "three.txt"},
       {{"*.txt", "report.txt"}, {"t*.txt", "report.out"}, {"one.txt", "*.txt"}},
       {"o*.txt", "on?.txt", "*ne.txt"},
       "report.out"},
      {"names outside the ANSI code page",
       "ű",
       {"ő1.txt", "σ2.txt", "模3.txt"},
       {{"*.txt", "报告.out"}, {"??.txt", "报告.out"}, {"ő1.txt", "*.txt"}},
       {"ő*.txt", "?1.txt", "*1.txt"},
       "报告.out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::create_directory(file(c.folder));
    write(c.folder + "/" + c.names[0], schema);
    for (std::size_t i = 1; i < c.names.size(); ++i) write(c.folder + "/" + c.names[i], "A\n");
    const std::string before = listing();
    RunOptions inFolder;
    inFolder.workingDirectory = file(c.folder);
    for (const std::vector<std::string>& args : c.tooMany) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      expectFailure(args, "Two parameters required!", inFolder);
      EXPECT_EQ(listing(), before);
    }
    const std::string report = c.folder + "/" + c.report;
    for (const std::string& pattern : c.patterns) {
      SCOPED_TRACE(pattern);
      expectSuccess({pattern, c.report}, inFolder);
      EXPECT_EQ(read(report), storedText(schema + "\n" + kLossless + "\n"));
      fs::remove(file(report));
    }
    // A pattern that matches nothing is passed on as written, and no file has that name.
    expectFailure({"x*.txt", c.report}, "File open error!", inFolder);
    EXPECT_EQ(read(report), "");
  }
}

}  // namespace
