// The built executable, run on small files: report bytes, console output,
// exit status and the files left behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "test_util.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string kLossless = "vesztes\xE9gmentes";
const std::string kLossy = "vesztes\xE9ges";

// The report's copy of a file that is read to its end: its bytes, with a
// newline after a last line that lacks one.
std::string copyOf(const std::string& schema) {
  return schema.empty() || schema.back() == '\n' ? schema : schema + '\n';
}

// Compares possibly huge byte strings, showing only where they part.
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

class ToolTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, std::string_view bytes) const {
    writeFile(path(name), bytes);
    return path(name);
  }
  std::string read(const std::string& name) const { return readFile(path(name)); }
  bool exists(const std::string& name) const { return fs::exists(dir_ / name); }

  // Runs the tool and checks what every successful run shares.
  void expectSuccess(const std::vector<std::string>& args, const RunOptions& options = {}) const {
    const ToolRun run = runTool(args, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  // Runs the tool and checks a failure with its one console line.
  void expectFailure(const std::vector<std::string>& args, const std::string& message,
                     const RunOptions& options = {}) const {
    const ToolRun run = runTool(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, storedText(message + "\n"));
    EXPECT_EQ(run.err, "");
  }

  TempDir dir_;
};

TEST_F(ToolTest, ReportIsTheLinesReadThenTheVerdict) {
  static const struct {
    const char* comment;
    std::string schema;
    std::string report;
  } cases[] = {
      {"lossless", "A,B\nB,C\n\nB->C\n", "A,B\nB,C\n\nB->C\n\n" + kLossless + "\n"},
      {"no dependencies, no final newline", "A,B\nB,C", "A,B\nB,C\n\n" + kLossy + "\n"},
      {"empty file", "", "\n" + kLossy + "\n"},
      {"lines after the second blank are not read", "A,B\nB,C\n\nB->C\n\nX->Y\nZ\n",
       "A,B\nB,C\n\nB->C\n\n\n" + kLossless + "\n"},
      {"first line blank", "\nA->B\n", "\nA->B\n\n" + kLossy + "\n"},
#ifndef _WIN32
      // A carriage return is part of its line here: none of these lines is blank.
      {"CR LF lines", "A,B\r\nB,C\r\n\r\nB->C\r\n", "A,B\r\nB,C\r\n\r\nB->C\r\n\n" + kLossy + "\n"},
#endif
      {"NUL and high bytes in names", std::string("A\0,\xFF\n\n\xFF->A\0\n", 12),
       std::string("A\0,\xFF\n\n\xFF->A\0\n", 12) + "\n" + kLossless + "\n"},
      {"lone CR stays in its line", "A\rB,C\n", "A\rB,C\n\n" + kLossless + "\n"},
      // Read to its end, the name C\x1A has no 0 in row 0 (cut at the 1A it would be lossless).
      {"byte 1A is an ordinary byte", "A,B\nB,C\n\nB->C\x1A\n",
       "A,B\nB,C\n\nB->C\x1A\n\n" + kLossy + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string schema = write("schema.txt", c.schema);
    // An existing report is replaced, never appended to: a second run leaves the same bytes.
    for (int runCount = 0; runCount < 2; ++runCount) {
      expectSuccess({schema, path("report.txt")});
      EXPECT_EQ(read("report.txt"), storedText(c.report));
    }
    EXPECT_EQ(read("schema.txt"), c.schema);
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

TEST_F(ToolTest, SameFileTwiceIsLeftUntouched) {
  const std::string content = "A,B\nB,C\n\nB->C\n";
  const std::string schema = write("schema.txt", content);
  fs::create_hard_link(schema, path("hardlink.txt"));
#ifdef _WIN32
  // File names are not case-sensitive here.
  const std::vector<std::string> otherNames = {"schema.txt", "hardlink.txt", "SCHEMA.TXT"};
#else
  fs::create_symlink(schema, path("symlink.txt"));
  const std::vector<std::string> otherNames = {"schema.txt", "hardlink.txt", "symlink.txt"};
#endif
  for (const std::string& report : otherNames) {
    SCOPED_TRACE(report);
    expectFailure({schema, path(report)}, "File open error!");
    EXPECT_EQ(read("schema.txt"), content);
    // Also when the schema is named through the link.
    expectFailure({path(report), schema}, "File open error!");
    EXPECT_EQ(read("schema.txt"), content);
  }
}

#ifdef _WIN32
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

TEST_F(ToolTest, CrLfSchemaReadsLikeLf) {
  static const struct {
    const char* comment;
    std::string schema;  // with LF line ends
    std::string report;  // the report's text, each line end a LF
  } cases[] = {
      // Were the CRs kept, no line would be blank and every line would be a component.
      {"lossless", "A,B\nB,C\n\nB->C\n", "A,B\nB,C\n\nB->C\n\n" + kLossless + "\n"},
      {"names in other orders", "C,B\nB,A\n\nB->C\n", "C,B\nB,A\n\nB->C\n\n" + kLossless + "\n"},
      {"lossy", "A,B\nC,D\n\nB->C\n", "A,B\nC,D\n\nB->C\n\n" + kLossy + "\n"},
      {"no line end at the end", "A,B\nB,C\n\nB->C", "A,B\nB,C\n\nB->C\n\n" + kLossless + "\n"},
      {"lines after the second blank are not read", "A,B\nB,C\n\nB->C\n\nX->Y\n",
       "A,B\nB,C\n\nB->C\n\n\n" + kLossless + "\n"},
      {"lone CR stays in its line", "A\rB,C\n", "A\rB,C\n\n" + kLossless + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    for (const std::string& schema : {c.schema, storedText(c.schema)}) {
      expectSuccess({write("schema.txt", schema), path("report.txt")});
      EXPECT_EQ(read("report.txt"), storedText(c.report));
    }
  }
}

TEST_F(ToolTest, WildcardsAreExpandedBeforeTheArgumentsAreCounted) {
  const std::string schema = "A,B\nB,C\n\nB->C\n";
  write("one.txt", schema);
  write("two.txt", "A\n");
  write("three.txt", "B\n");
  // Everything in the folder, name and content.
  const auto listing = [this] {
    std::string text;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
      text += entry.path().filename().string() + "=" + readFile(entry.path()) + ";";
    }
    return text;
  };
  const std::string before = listing();
  RunOptions inFolder;
  inFolder.workingDirectory = dir_.path();
  static const std::vector<std::vector<std::string>> tooMany = {
      {"*.txt", "report.txt"}, {"t*.txt", "report.out"}, {"one.txt", "*.txt"}};
  for (const std::vector<std::string>& args : tooMany) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    expectFailure(args, "Two parameters required!", inFolder);
    EXPECT_EQ(listing(), before);
  }
  for (const char* pattern : {"o*.txt", "on?.txt", "*ne.txt"}) {
    SCOPED_TRACE(pattern);
    expectSuccess({pattern, "report.out"}, inFolder);
    EXPECT_EQ(read("report.out"), storedText(schema + "\n" + kLossless + "\n"));
    fs::remove(path("report.out"));
  }
  // A pattern that matches nothing is passed on as written, and no file has that name.
  expectFailure({"x*.txt", "report.out"}, "File open error!", inFolder);
  EXPECT_EQ(read("report.out"), "");
}
#endif

#ifndef _WIN32
TEST_F(ToolTest, ReportInAFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  const std::string schema = write("schema.txt", "A,B\n");
  fs::create_directory(path("locked"));
  fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  expectFailure({schema, path("locked/report.txt")}, "File open error!");
  fs::permissions(path("locked"), fs::perms::owner_all);
  EXPECT_FALSE(exists("locked/report.txt"));
}

TEST_F(ToolTest, ReadErrorWritesNoVerdict) {
  // Reading this file at its start fails with an I/O error.
  expectFailure({"/proc/self/mem", path("report.txt")}, "File read error!");
  EXPECT_EQ(read("report.txt"), "");
}

TEST_F(ToolTest, WriteErrorIsReported) {
  const std::string schema = write("schema.txt", "A,B\nB,C\n\nB->C\n");
  expectFailure({schema, "/dev/full"}, "File write error!");
}

TEST_F(ToolTest, OutOfMemoryWritesNoVerdict) {
  if (runsWrapped()) GTEST_SKIP() << "the wrapper sets its own memory limits";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit";
#endif
#endif
  // One 64 MiB name does not fit in 128 MiB of address space with its copies.
  const std::string line(64u << 20, 'A');
  const std::string schema = write("schema.txt", line + "\n\nA->B\n");
  RunOptions options;
  options.addressSpaceLimit = 128u << 20;
  expectFailure({schema, path("report.txt")}, "Out of memory!", options);
  const std::string report = read("report.txt");
  EXPECT_EQ(report.find("vesztes"), std::string::npos);
}
#endif

// Components S,A0 .. S,A(n-1), a blank line and the dependencies.
std::string spine(int n, const std::vector<std::string>& dependencies) {
  std::string schema;
  for (int i = 0; i < n; ++i) schema += "S,A" + std::to_string(i) + "\n";
  schema += "\n";
  for (const std::string& dependency : dependencies) schema += dependency + "\n";
  return schema;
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
      {"a hundred thousand rows chased",
       [] {
         return spine(100000, {"S->A0", "S->A1,A2"});
       },
       kLossy},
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

#ifndef _WIN32
TEST_F(ToolTest, UnreadableSchemaIsNotOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
  const std::string schema = write("schema.txt", "A,B\n");
  write("report.txt", "old content");
  fs::permissions(schema, fs::perms::none);
  expectFailure({schema, path("report.txt")}, "File open error!");
  EXPECT_EQ(read("report.txt"), "");
  fs::permissions(schema, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read("schema.txt"), "A,B\n");
}

// A named pipe as the schema, fed by a writer thread: the tool reads it to
// its end like a file, copies each line to the report as soon as it has
// read it, and does not wait for what comes after the blank line that ends
// the dependencies.
TEST_F(ToolTest, FifoAsTheSchema) {
  const struct {
    const char* comment;
    std::vector<std::string> chunks;  // written one after the other
    std::size_t chunksRead;           // the chunks that the tool reads; the writer keeps the
                                      // pipe open after the others until the tool ends
    bool awaitEcho;                   // wait for each line in the report before the next chunk
    const std::string& verdict;
  } cases[] = {
      {"a megabyte in one go, more than a pipe holds",
       {"A,B\nB,C\n\n" + repeated("B->C\n", 200000)},
       1,
       false,
       kLossless},
      {"one line at a time, each echoed before the next comes",
       {"A,B\n", "B,C\n", "\n", "B->C\n"},
       4,
       true,
       kLossless},
      {"a last line without a newline", {"A,B\n", "C"}, 2, true, kLossy},
      {"nothing waited for after the blank line that ends the dependencies",
       {"A,B\nB,C\n\nB->C\n\n", "X->Y\n"},
       1,
       true,
       kLossless},
  };
  // A writer that the tool leaves behind must not kill the test.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string fifo = path("schema.fifo");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::remove(path("report.txt"));
    std::atomic<bool> toolDone{false};
    std::atomic<bool> writerDone{false};
    bool echoedInTime = true;
    bool toolEndedWhilePipeOpen = true;
    // Waits until `done` holds or a minute has passed; false after the minute.
    const auto awaitUntil = [&](const std::function<bool()>& done) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      return true;
    };
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      std::string sent;
      for (std::size_t j = 0; j < c.chunks.size(); ++j) {
        const std::string& chunk = c.chunks[j];
        for (std::size_t at = 0; fd >= 0 && at < chunk.size();) {
          const ssize_t n = ::write(fd, chunk.data() + at, chunk.size() - at);
          if (n <= 0) break;
          at += static_cast<std::size_t>(n);
        }
        if (!c.awaitEcho || j >= c.chunksRead) continue;
        sent += chunk;
        // The tool has read a whole line only when its newline has come.
        const std::string echo = sent.substr(0, sent.rfind('\n') + 1);
        if (!awaitUntil([&] { return toolDone || read("report.txt") == echo; })) {
          echoedInTime = false;
        }
      }
      if (c.chunksRead < c.chunks.size() && !awaitUntil([&] { return toolDone.load(); })) {
        toolEndedWhilePipeOpen = false;
      }
      if (fd >= 0) ::close(fd);
      writerDone = true;
    });
    const ToolRun run = runTool({fifo, path("report.txt")});
    toolDone = true;
    // Release a writer that still waits for a reader, or for room in the pipe.
    const int drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    char buffer[4096];
    while (!writerDone) {
      if (drain >= 0 && ::read(drain, buffer, sizeof buffer) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    writer.join();
    if (drain >= 0) ::close(drain);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(echoedInTime) << "a line was not in the report before the next was written";
    EXPECT_TRUE(toolEndedWhilePipeOpen) << "the tool waited for the writer to close the pipe";
    std::string content;
    for (std::size_t j = 0; j < c.chunksRead; ++j) content += c.chunks[j];
    expectSameBytes(read("report.txt"),
                    storedText(copyOf(linesAsRead(content)) + "\n" + c.verdict + "\n"));
  }
  std::signal(SIGPIPE, previous);
}
#endif

}  // namespace
