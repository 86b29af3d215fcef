// The built executable on what only POSIX has: permissions, devices, named
// pipes, signals, resource limits and closed standard streams.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "tool_test.h"

namespace fs = std::filesystem;

// A carriage return is part of its line here (see CarriageReturnsStayInTheirLines).
const std::vector<std::string> kLineEndsReadAsLf = {"\n"};

namespace {

// Long enough for any run of the tool in these tests; a run that hangs is
// ended by it and fails instead of stopping the tests.
constexpr unsigned kHangGuardSeconds = 30;

// Waits until `done` holds or a minute has passed; false after the minute.
bool awaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A thread at one end of a named pipe while the tool runs at the other. The
// thread opens the pipe with `mode` (O_WRONLY to feed the tool, O_RDONLY to
// take what it writes), which waits until the tool opens the other end; then
// it gives the descriptor to `work` and closes it. finish(), called once the
// tool has ended, releases a thread that still waits in its open or for
// room in the pipe, and joins it.
class FifoPeer {
 public:
  using Work = std::function<void(int fd, const std::atomic<bool>& toolEnded)>;

  FifoPeer(std::string fifo, int mode, Work work) : fifo_(std::move(fifo)), mode_(mode) {
    thread_ = std::thread([this, work = std::move(work)] {
      const int fd = ::open(fifo_.c_str(), mode_ | O_CLOEXEC);
      if (!toolEnded_) openedWhileToolRan_ = fd >= 0;
      if (fd >= 0) {
        work(fd, toolEnded_);
        ::close(fd);
      }
      done_ = true;
    });
  }
  ~FifoPeer() { finish(); }
  FifoPeer(const FifoPeer&) = delete;
  FifoPeer& operator=(const FifoPeer&) = delete;

  void finish() {
    if (!thread_.joinable()) return;
    toolEnded_ = true;
    // The other end, so that a waiting open returns; as a reader it also
    // takes whatever a writer still has to put into the pipe.
    const bool peerWrites = mode_ == O_WRONLY;
    const int release = ::open(fifo_.c_str(), (peerWrites ? O_RDONLY : O_WRONLY) | O_NONBLOCK);
    char buffer[4096];
    while (!done_) {
      if (!peerWrites || release < 0 || ::read(release, buffer, sizeof buffer) <= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    thread_.join();
    if (release >= 0) ::close(release);
  }

  /// True when the thread's open returned while the tool ran: the tool opened the pipe.
  bool openedWhileToolRan() const { return openedWhileToolRan_; }

 private:
  const std::string fifo_;
  const int mode_;
  std::atomic<bool> toolEnded_{false};
  std::atomic<bool> openedWhileToolRan_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Writes all of `bytes`; false when the pipe refused them.
bool writeAll(int fd, const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Ignores SIGPIPE while it lives: a peer that the tool leaves behind must
// not kill the tests.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~IgnoredSigpipe() { std::signal(SIGPIPE, previous_); }

 private:
  void (*previous_)(int);
};

TEST_F(ToolTest, CarriageReturnsStayInTheirLines) {
  // None of these lines is blank, so all four are components.
  const std::string schema = "A,B\r\nB,C\r\n\r\nB->C\r\n";
  expectSuccess({write("schema.txt", schema), path("report.txt")});
  EXPECT_EQ(read("report.txt"), schema + "\n" + kLossy + "\n");
}

TEST_F(ToolTest, ReportInAFolderWithoutWritePermission) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  const std::string schema = write("schema.txt", "A,B\n");
  fs::create_directory(path("locked"));
  fs::permissions(path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  expectFailure({schema, path("locked/report.txt")}, "File open error!");
  fs::permissions(path("locked"), fs::perms::owner_all);
  EXPECT_FALSE(exists("locked/report.txt"));
}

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

TEST_F(ToolTest, ReadErrorWritesNoVerdict) {
  // Reading this file at its start fails with an I/O error.
  expectFailure({"/proc/self/mem", path("report.txt")}, "File read error!");
  EXPECT_EQ(read("report.txt"), "");
}

// A write that fails, also where it would raise a signal (SIGXFSZ past the
// file-size limit), ends with the message; the schema is never touched.
TEST_F(ToolTest, WriteErrorIsReported) {
  const std::string content = repeated("A,B\nB,C\n", 1000) + "\nB->C\n";
  const std::string schema = write("schema.txt", content);
  const std::string report = content + "\n" + kLossless + "\n";
  RunOptions fileSizeLimit;
  fileSizeLimit.fileSizeLimit = 4096;
  const struct {
    const char* comment;
    std::string report;
    RunOptions options;
    std::size_t bytesWritten;  // of the report; npos: not a file to look at
  } cases[] = {
      {"a full device", "/dev/full", {}, std::string::npos},
      {"the file-size limit", path("report.txt"), fileSizeLimit, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    expectFailure({schema, c.report}, "File write error!", c.options);
    if (c.bytesWritten != std::string::npos) {
      EXPECT_EQ(read("report.txt"), report.substr(0, c.bytesWritten));
    }
    EXPECT_EQ(read("schema.txt"), content);
  }
}

// The report is a pipe whose reader leaves after the first bytes: the next
// write fails (it would raise SIGPIPE).
TEST_F(ToolTest, ReportOnAPipeWhoseReaderLeaves) {
  const IgnoredSigpipe ignored;
  // More than a pipe holds, so that the tool writes after the reader has left.
  const std::string content = "A,B\nB,C\n\n" + repeated("B->C\n", 100000);
  const std::string schema = write("schema.txt", content);
  const std::string fifo = path("report.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  FifoPeer reader(fifo, O_RDONLY, [&](int fd, const std::atomic<bool>&) {
    char buffer[16];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) received.assign(buffer, static_cast<std::size_t>(n));
  });
  RunOptions options;
  options.timeoutSeconds = kHangGuardSeconds;
  expectFailure({schema, fifo}, "File write error!", options);
  reader.finish();
  EXPECT_TRUE(reader.openedWhileToolRan());
  EXPECT_EQ(received, content.substr(0, received.size()));
  EXPECT_FALSE(received.empty());
  EXPECT_EQ(read("schema.txt"), content);
}

TEST_F(ToolTest, OutOfMemoryWritesNoVerdict) {
  if (const char* why = addressSpaceLimitUnusable()) GTEST_SKIP() << why;
  // One 64 MiB name does not fit in 128 MiB of address space with its copies.
  const std::string line(64u << 20, 'A');
  const std::string schema = write("schema.txt", line + "\n\nA->B\n");
  RunOptions options;
  options.addressSpaceLimit = 128u << 20;
  expectFailure({schema, path("report.txt")}, "Out of memory!", options);
  const std::string report = read("report.txt");
  EXPECT_EQ(report.find("vesztes"), std::string::npos);
}

// A missing schema, whose message would land in a report that took
// descriptor 1, and a schema that gives a verdict.
TEST_F(ToolTest, ClosedStandardStreamsTakeNoFile) {
  // valgrind, for one, opens its log file on the lowest free descriptor.
  if (runsWrapped()) GTEST_SKIP() << "the wrapper may take a closed descriptor for itself";
  const std::string content = "A,B\nB,C\n\nB->C\n";
  const std::string schema = write("schema.txt", content);
  static const struct {
    const char* comment;
    std::vector<int> closed;
  } cases[] = {
      {"standard output", {1}},
      {"all three", {0, 1, 2}},
      {"standard input and standard error", {0, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    RunOptions options;
    options.closedDescriptors = c.closed;
    const bool outClosed = std::find(c.closed.begin(), c.closed.end(), 1) != c.closed.end();
    write("report.txt", "old content");
    const ToolRun failed = runTool({path("missing.txt"), path("report.txt")}, options);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, outClosed ? "" : "File open error!\n");
    EXPECT_EQ(failed.err, "");
    EXPECT_EQ(read("report.txt"), "");
    expectSuccess({schema, path("report.txt")}, options);
    EXPECT_EQ(read("report.txt"), content + "\n" + kLossless + "\n");
  }
}

// Every kind of file named twice, also through a symbolic link, is refused
// before anything is opened: a pipe would read back its own echo, /dev/zero
// would be read without end, /dev/null would take the verdict.
TEST_F(ToolTest, SameFileOfAnyKindIsRefused) {
  const std::string content = "A,B\nB,C\n\nB->C\n";
  write("schema.txt", content);
  ASSERT_EQ(::mkfifo(path("schema.fifo").c_str(), 0600), 0);
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("schema.socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const struct {
    const char* comment;
    std::string name;    // the first argument
    std::string target;  // what the symbolic link "link" points to; the second argument
  } cases[] = {
      {"a regular file", path("schema.txt"), path("schema.txt")},
      {"a named pipe that nobody writes to", path("schema.fifo"), path("schema.fifo")},
      {"/dev/null", "/dev/null", "/dev/null"},
      {"/dev/zero", "/dev/zero", "/dev/zero"},
      {"a socket", socketPath, socketPath},
  };
  fs::create_symlink(path("schema.txt"), path("link"));
  RunOptions options;
  options.timeoutSeconds = kHangGuardSeconds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    fs::remove(path("link"));
    fs::create_symlink(c.target, path("link"));
    const std::string before = listing();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {c.name, c.name}, {c.name, path("link")}, {path("link"), c.name}}) {
      SCOPED_TRACE(args[0] + " " + args[1]);
      expectFailure(args, "File open error!", options);
    }
    EXPECT_EQ(listing(), before);
  }
  ::close(socketFd);
}

// A pipe named twice while a writer waits to feed it: the tool never opens it.
TEST_F(ToolTest, SameFedPipeTwiceIsNotOpened) {
  const IgnoredSigpipe ignored;
  const std::string fifo = path("schema.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Were the pipe opened twice, the blank lines would end the schema at
  // once and the verdict would go into the pipe.
  FifoPeer writer(fifo, O_WRONLY,
                  [](int fd, const std::atomic<bool>&) { writeAll(fd, "A,B\n\n\n"); });
  RunOptions options;
  options.timeoutSeconds = kHangGuardSeconds;
  expectFailure({fifo, fifo}, "File open error!", options);
  writer.finish();
  EXPECT_FALSE(writer.openedWhileToolRan());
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
  const IgnoredSigpipe ignored;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comment);
    const std::string fifo = path("schema.fifo");
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::remove(path("report.txt"));
    bool echoedInTime = true;
    bool toolEndedWhilePipeOpen = true;
    FifoPeer writer(fifo, O_WRONLY, [&](int fd, const std::atomic<bool>& toolEnded) {
      std::string sent;
      for (std::size_t j = 0; j < c.chunks.size(); ++j) {
        if (!writeAll(fd, c.chunks[j])) break;
        if (!c.awaitEcho || j >= c.chunksRead) continue;
        sent += c.chunks[j];
        // The tool has read a whole line only when its newline has come.
        const std::string echo = sent.substr(0, sent.rfind('\n') + 1);
        if (!awaitUntil([&] { return toolEnded || read("report.txt") == echo; })) {
          echoedInTime = false;
        }
      }
      if (c.chunksRead < c.chunks.size() && !awaitUntil([&] { return toolEnded.load(); })) {
        toolEndedWhilePipeOpen = false;
      }
    });
    expectSuccess({fifo, path("report.txt")});
    writer.finish();
    EXPECT_TRUE(echoedInTime) << "a line was not in the report before the next was written";
    EXPECT_TRUE(toolEndedWhilePipeOpen) << "the tool waited for the writer to close the pipe";
    std::string content;
    for (std::size_t j = 0; j < c.chunksRead; ++j) content += c.chunks[j];
    expectSameBytes(read("report.txt"), copyOf(content) + "\n" + c.verdict + "\n");
  }
}

}  // namespace
