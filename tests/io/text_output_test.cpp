// The report's text stream: every byte reaches the file once, in order, and
// nothing more after a write that failed or stopped short.

#include "io/text_output.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "test_util.h"

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace {

// Takes `limit` bytes in all, the last ones of a write part of it, then
// everything again: a file system that fails once and recovers, so that a
// byte offered twice would show.
class RecoveringSink : public std::streambuf {
 public:
  explicit RecoveringSink(std::size_t limit) : limit_(limit) {}
  const std::string& taken() const { return taken_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::size_t room = limit_ - std::min(limit_, taken_.size());
    const std::size_t count = std::min(static_cast<std::size_t>(n), room);
    taken_.append(s, count);
    if (count < static_cast<std::size_t>(n)) limit_ = std::numeric_limits<std::size_t>::max();
    return static_cast<std::streamsize>(count);
  }
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  std::size_t limit_;
  std::string taken_;
};

const std::string kBig(20000, 'x');  // more than the buffer holds

TEST(WriteOnceBuffer, PassesEachByteOnceAndNothingAfterAShortWrite) {
  static const struct {
    const char* comment;
    std::size_t limit;
    std::vector<std::string> lines;  // each written as the reader does: bytes, '\n', flush
    std::string taken;
    bool good;
  } cases[] = {
      {"all taken", 100, {"A,B", "", "B->C"}, "A,B\n\nB->C\n", true},
      {"nothing", 100, {}, "", true},
      {"stops at the first byte", 0, {"A,B", "C"}, "", false},
      {"stops at the end of a line", 6, {"A,B,C", "C,D", "D,E"}, "A,B,C\n", false},
      {"stops inside the second line", 8, {"A,B,C", "C,D", "D,E"}, "A,B,C\nC,", false},
      {"stops at a newline", 9, {"A,B,C", "C,D", "D,E"}, "A,B,C\nC,D", false},
      {"a line larger than the buffer", 1u << 20, {"A", kBig, "B"}, "A\n" + kBig + "\nB\n", true},
      {"stops inside a large line", 2 + 100, {"A", kBig, "B"}, "A\n" + kBig.substr(0, 100), false},
  };
  for (const auto& c : cases) {
    RecoveringSink sink(c.limit);
    WriteOnceBuffer buffer(&sink);
    std::ostream out(&buffer);
    for (const std::string& line : c.lines) {
      out.write(line.data(), static_cast<std::streamsize>(line.size()));
      out.put('\n');
      out.flush();
    }
    out.flush();
    EXPECT_TRUE(sink.taken() == c.taken) << c.comment << ": " << sink.taken().size() << " bytes";
    EXPECT_EQ(out.good(), c.good) << c.comment;
    EXPECT_EQ(buffer.failed(), !c.good) << c.comment;
  }
}

TEST(WriteOnceBuffer, HoldsBytesUntilFlushedOrFull) {
  RecoveringSink sink(1u << 20);
  WriteOnceBuffer buffer(&sink);
  std::ostream out(&buffer);
  const std::string first = "A,B\n", second(8000, 'y'), third(300, 'z');
  out << first << second;
  EXPECT_EQ(sink.taken().size(), 0u);
  out << third;  // does not fit after the others: they go first
  EXPECT_TRUE(sink.taken() == first + second);
  out << kBig;  // larger than the buffer: straight after what is buffered
  EXPECT_TRUE(sink.taken() == first + second + third + kBig);
  out << first << std::flush;
  EXPECT_TRUE(sink.taken() == first + second + third + kBig + first);
}

TEST(TextOutputFile, WritesTheLineEndsOfThisPlatform) {
  for (const bool inBackground : {false, true}) {
    TempDir dir;
    const std::string path = (dir / "report.txt").string();
    writeFile(path, "an older report, longer than the new one\n");
    TextOutputFile out(path);
    ASSERT_TRUE(out.is_open());
    if (inBackground) out.writeInBackground();
    out << "A,B\n" << kBig << "\n\n" << std::flush << "vesztes\xE9ges\n";
    out.close();
    EXPECT_TRUE(out.good()) << inBackground;
    EXPECT_FALSE(out.is_open());
    EXPECT_TRUE(readFile(path) == storedText("A,B\n" + kBig + "\n\nvesztes\xE9ges\n"))
        << inBackground;
  }
}

TEST(TextOutputFile, FolderCannotBeOpened) {
  TempDir dir;
  TextOutputFile out(dir.path());
  EXPECT_FALSE(out.is_open());
  EXPECT_TRUE(out.fail());
}

#ifndef _WIN32
// The thread's failed write is not seen while lines are handed over, only at close().
TEST(TextOutputFile, AWriteFailedInTheBackgroundShowsAtClose) {
  TextOutputFile out("/dev/full");
  ASSERT_TRUE(out.is_open());
  out.writeInBackground();
  out << "A,B\n" << std::flush << "B->A\n" << std::flush;
  EXPECT_TRUE(out.good());
  out.close();
  EXPECT_TRUE(out.fail());
}

// Standard output's stream on descriptors of files: every byte once, the
// descriptor closed by close(), and a write that fails seen by fail().
TEST(DescriptorOutput, WritesEveryByteAndTellsOfAFailure) {
  TempDir dir;
  const std::string path = (dir / "out").string();
  static const struct {
    const char* comment;
    const char* file;  // nullptr: the scratch file
    bool good;
  } cases[] = {
      {"a file takes every byte", nullptr, true},
      {"a full disk takes none", "/dev/full", false},
  };
  for (const auto& c : cases) {
    const int fd =
        ::open(c.file != nullptr ? c.file : path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << c.comment;
    DescriptorOutput out(fd);
    out << "A,B\n" << kBig << "\n" << std::flush << "vesztes\xE9ges\n";
    out.close();
    EXPECT_EQ(out.good(), c.good) << c.comment;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << c.comment << ": the descriptor is still open";
    if (c.file == nullptr) {
      EXPECT_TRUE(readFile(path) == "A,B\n" + kBig + "\nvesztes\xE9ges\n");
    }
  }
}
#endif

}  // namespace
