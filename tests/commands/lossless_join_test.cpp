// The built executable, run on small files: report bytes, console output,
// exit status and the files left behind. What only POSIX or only Windows can
// do is in lossless_join_posix_test.cpp and lossless_join_windows_test.cpp.

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tool_test.h"

namespace fs = std::filesystem;

std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += lineEnd;
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::string copyOf(const std::string& schema) {
  return schema.empty() || schema.back() == '\n' ? schema : schema + '\n';
}

void expectSameBytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return;
  const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const std::size_t offset = static_cast<std::size_t>(at.first - actual.begin());
  ADD_FAILURE() << "sizes " << actual.size() << " and " << expected.size()
                << ", first difference at byte " << offset << ": "
                << testing::PrintToString(actual.substr(offset, 40)) << " instead of "
                << testing::PrintToString(expected.substr(offset, 40));
}

std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

void ToolTest::expectSuccess(const std::vector<std::string>& args,
                             const RunOptions& options) const {
  const ToolRun run = runTool(args, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

void ToolTest::expectFailure(const std::vector<std::string>& args, const std::string& message,
                             const RunOptions& options) const {
  const ToolRun run = runTool(args, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, storedText(message + "\n"));
  EXPECT_EQ(run.err, "");
}

std::string ToolTest::listing() const {
  std::vector<std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_.path())) {
    std::string text = utf8String(entry.path().lexically_relative(dir_.path()));
    if (entry.is_regular_file()) text.append("=").append(readFile(entry.path()));
    entries.push_back(text);
  }
  std::sort(entries.begin(), entries.end());
  std::string text;
  for (const std::string& entry : entries) text += entry + ";";
  return text;
}

namespace {

// Each schema is also run with every other line end that this platform reads
// as LF, for the same report.
TEST_F(ToolTest, ReportIsTheLinesReadThenTheVerdict) {
  static const struct {
    const char* comment;
    std::string schema;  // with LF line ends
    std::string report;  // the report's text, each line end a LF
  } cases[] = {
      // Were a line end not read as LF, no line would be blank and every line
      // would be a component.
      {"lossless", "A,B\nB,C\n\nB->C\n", "A,B\nB,C\n\nB->C\n\n" + kLossless + "\n"},
      {"names in other orders", "C,B\nB,A\n\nB->C\n", "C,B\nB,A\n\nB->C\n\n" + kLossless + "\n"},
      {"lossy", "A,B\nC,D\n\nB->C\n", "A,B\nC,D\n\nB->C\n\n" + kLossy + "\n"},
      {"no dependencies, no final newline", "A,B\nB,C", "A,B\nB,C\n\n" + kLossy + "\n"},
      {"no final newline", "A,B\nB,C\n\nB->C", "A,B\nB,C\n\nB->C\n\n" + kLossless + "\n"},
      {"empty file", "", "\n" + kLossy + "\n"},
      {"lines after the second blank are not read", "A,B\nB,C\n\nB->C\n\nX->Y\nZ\n",
       "A,B\nB,C\n\nB->C\n\n\n" + kLossless + "\n"},
      {"first line blank", "\nA->B\n", "\nA->B\n\n" + kLossy + "\n"},
      {"NUL and high bytes in names", std::string("A\0,\xFF\n\n\xFF->A\0\n", 12),
       std::string("A\0,\xFF\n\n\xFF->A\0\n", 12) + "\n" + kLossless + "\n"},
      {"lone CR stays in its line", "A\rB,C\n", "A\rB,C\n\n" + kLossless + "\n"},
      // Read to its end, the name C\x1A has no 0 in row 0 (cut at the 1A it would be lossless).
      {"byte 1A is an ordinary byte", "A,B\nB,C\n\nB->C\x1A\n",
       "A,B\nB,C\n\nB->C\x1A\n\n" + kLossy + "\n"},
  };
  for (const auto& c : cases) {
    for (const std::string& lineEnd : kLineEndsReadAsLf) {
      SCOPED_TRACE(std::string(c.comment) + ", line end " + testing::PrintToString(lineEnd));
      const std::string content = withLineEnds(c.schema, lineEnd);
      const std::string schema = write("schema.txt", content);
      // An existing report is replaced, never appended to: a second run leaves the same bytes.
      for (int runCount = 0; runCount < 2; ++runCount) {
        expectSuccess({schema, path("report.txt")});
        EXPECT_EQ(read("report.txt"), storedText(c.report));
      }
      EXPECT_EQ(read("schema.txt"), content);
    }
  }
}

TEST_F(ToolTest, ShippedExamples) {
  expectSuccess({LJ_EXAMPLES_DIR "/lossless.txt", path("lossless.txt")});
  EXPECT_EQ(read("lossless.txt"),
            storedText(readFile(LJ_EXAMPLES_DIR "/lossless.txt") + "\n" + kLossless + "\n"));
  expectSuccess({LJ_EXAMPLES_DIR "/lossy.txt", path("lossy.txt")});
  EXPECT_EQ(read("lossy.txt"),
            storedText(readFile(LJ_EXAMPLES_DIR "/lossy.txt") + "\n" + kLossy + "\n"));
}

TEST_F(ToolTest, WrongArgumentCountTouchesNothing) {
  const std::string schema = write("schema.txt", "A,B\n");
  const std::string report = write("report.txt", "old");
  static const std::vector<std::vector<std::string>> argumentLists = {
      {}, {"schema.txt"}, {"schema.txt", "report.txt", "extra"}};
  for (std::vector<std::string> args : argumentLists) {
    for (std::string& arg : args) arg = path(arg);
    expectFailure(args, "Two parameters required!");
    EXPECT_EQ(read("schema.txt"), "A,B\n");
    EXPECT_EQ(read("report.txt"), "old");
  }
}

TEST_F(ToolTest, MissingSchemaLeavesAnEmptyReport) {
  write("report.txt", "old content");
  expectFailure({path("missing.txt"), path("report.txt")}, "File open error!");
  EXPECT_EQ(read("report.txt"), "");
  expectFailure({path("missing.txt"), path("no-folder/report.txt")}, "File open error!");
  EXPECT_FALSE(exists("no-folder"));
}

TEST_F(ToolTest, SchemaThatIsAFolderIsNotOpened) {
  fs::create_directory(path("folder"));
  expectFailure({path("folder"), path("report.txt")}, "File open error!");
  EXPECT_EQ(read("report.txt"), "");
}

TEST_F(ToolTest, ReportThatCannotBeOpenedIsAnError) {
  const std::string schema = write("schema.txt", "A,B\n");
  expectFailure({schema, path("no-folder/report.txt")}, "File open error!");
  EXPECT_FALSE(exists("no-folder"));
  // The report is a folder.
  fs::create_directory(path("folder"));
  expectFailure({schema, path("folder")}, "File open error!");
  EXPECT_TRUE(fs::is_empty(path("folder")));
}

// Links and other names of one file are in the tests of each platform.
TEST_F(ToolTest, SameFileTwiceIsLeftUntouched) {
  const std::string content = "A,B\nB,C\n\nB->C\n";
  const std::string schema = write("schema.txt", content);
  fs::create_hard_link(file("schema.txt"), file("hardlink.txt"));
  for (const char* report : {"schema.txt", "hardlink.txt"}) {
    SCOPED_TRACE(report);
    expectFailure({schema, path(report)}, "File open error!");
    EXPECT_EQ(read("schema.txt"), content);
    // Also when the schema is named through the link.
    expectFailure({path(report), schema}, "File open error!");
    EXPECT_EQ(read("schema.txt"), content);
  }
}

// Files that a user can really hand over, however odd: each is read to its
// end, copied byte for byte and judged.
TEST_F(ToolTest, OddFilesAreCopiedAndJudged) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  const struct {
    const char* comment;
    std::function<std::string()> schema;
    const std::string& verdict;
  } cases[] = {
      // 00..09 is one component; 0B..FF holds the only ',' (2C), so it is
      // two names: three attributes, no row names them all. In 64 copies the
      // lines 0B..FF 00..09 and the last line 0B..FF share only 0B..2B.
      {"every byte value once", [&] { return everyByte; }, kLossy},
      {"every byte value, 64 times over", [&] { return repeated(everyByte, 64); }, kLossy},
      // One line, one name made of NULs.
      {"only NUL bytes", [] { return std::string(4096, '\0'); }, kLossless},
      // Lines "\rA\r,B\r\r", "\r" and "\r": a lone CR is not a blank line.
      {"lone carriage returns", [] { return std::string("\rA\r,B\r\r\n\r\n\r"); }, kLossy},
      // Every name is "": two components of that one attribute, and a
      // dependency ,,->, over it alone.
      {"only commas and an arrow", [] { return std::string(",,,,,\n,,\n\n,,->,\n"); }, kLossless},
      // Names -> and ->->; the dependency line -> has an empty lhs and the rhs
      // name ->, which brings a 0 into that column of the second row.
      {"only arrows", [] { return std::string("->\n->->\n\n->\n"); }, kLossless},
      {"only arrows, no dependency", [] { return std::string("->\n->->\n"); }, kLossy},
      // One component whose names are "" and -> only.
      {"a long line of commas and arrows", [] { return repeated(",->", 100000); }, kLossless},
      // One name of 50 MiB, without a newline at the end.
      {"a 50 MB single line", [] { return std::string(50u << 20, 'N'); }, kLossless},
      // Only the last of a million components names both attributes.
      {"a million short component lines", [] { return repeated("A\n", 999999) + "A,B\n"; },
       kLossless},
      // The first of a million dependencies already makes row 0 all 0.
      {"a million short dependency lines",
       [] { return "A,B\nB,C\n\n" + repeated("B->C\n", 1000000); }, kLossless},
      // A hundred thousand rows that agree on S: each dependency fills a
      // column with 0, but no row gets a 0 for every A.
      {"a hundred thousand rows chased", [] { return spine(100000, "S->A0\nS->A1,A2\n"); }, kLossy},
      // Row 0 is K,X; the one dependency gives every row a 0 in every B.
      {"five hundred columns filled by one dependency",
       [] {
         std::string schema = "K,X\n";
         std::string rhs;
         for (int i = 0; i < 500; ++i) {
           schema += "K,B" + std::to_string(i) + "\n";
           rhs += (i > 0 ? ",B" : "B") + std::to_string(i);
         }
         return schema + "\nK->" + rhs + "\n";
       },
       kLossless},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string content = c.schema();
    const std::string schema = write("schema.txt", content);
    expectSuccess({schema, path("report.txt")});
    expectSameBytes(read("report.txt"),
                    storedText(copyOf(linesAsRead(content)) + "\n" + c.verdict + "\n"));
    EXPECT_TRUE(read("schema.txt") == content);
  }
}

}  // namespace
