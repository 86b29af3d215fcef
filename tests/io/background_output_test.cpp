// The background writer: the sink gets the same calls, with the same bytes,
// in the same order as without it, up to and including a call that fails,
// and nothing after; finish() tells of the failure.

#include "io/background_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each call: "p:" and the piece's bytes, or "s" for a sync. The
// call numbered `failAt` (from 1) fails: a piece is taken in part, a sync
// returns -1.
class RecordingSink : public std::streambuf {
 public:
  explicit RecordingSink(std::size_t failAt) : failAt_(failAt) {}
  const std::vector<std::string>& calls() const { return calls_; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    calls_.push_back("p:" + std::string(s, static_cast<std::size_t>(n)));
    return calls_.size() == failAt_ ? n / 2 : n;
  }
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override {
    calls_.emplace_back("s");
    return calls_.size() == failAt_ ? -1 : 0;
  }

 private:
  std::size_t failAt_;
  std::vector<std::string> calls_;
};

// A call as the reader and the report make them: a piece (sputn), a single
// byte (sputc) or, for "", a sync.
void make(std::streambuf& buffer, const std::string& call) {
  if (call.empty()) {
    buffer.pubsync();
  } else if (call.size() == 1) {
    buffer.sputc(call[0]);
  } else {
    buffer.sputn(call.data(), static_cast<std::streamsize>(call.size()));
  }
}

// The calls straight to a sink that fails at `failAt`, stopping after the
// failure as a stream that it made bad would.
std::vector<std::string> straight(const std::vector<std::string>& calls, std::size_t failAt) {
  RecordingSink sink(failAt);
  for (const std::string& call : calls) {
    if (sink.calls().size() >= failAt) break;
    make(sink, call);
  }
  return sink.calls();
}

const std::string kLong(100000, 'x');  // more than a block of the log holds
const std::string kBlockful(60000, 'y');

std::vector<std::string> manyBlocks() {
  std::vector<std::string> calls;
  for (int i = 0; i < 600; ++i) {  // more blocks than may wait at once
    calls.push_back(kBlockful + std::to_string(i));
    calls.emplace_back();
  }
  return calls;
}

// Whether this platform has the thread; without it every call goes straight on.
bool hasThread() {
  RecordingSink sink(SIZE_MAX);
  BackgroundBuffer buffer(&sink);
  return buffer.start();
}

TEST(BackgroundBuffer, SinkGetsTheSameCallsInTheSameOrder) {
  if (!hasThread()) GTEST_SKIP() << "no thread on this platform";
  static const struct {
    const char* comment;
    std::vector<std::string> calls;
  } cases[] = {
      {"lines as the reader copies them", {"A,B", "\n", "", "ab", "\n", "", "\n", ""}},
      {"nothing", {}},
      {"bytes never synced", {"A,B", "\n", "xy"}},
      {"a piece longer than a block, between others", {"ab", "", kLong, "\n", "", "cd", ""}},
      {"more blocks than may wait", manyBlocks()},
  };
  for (const auto& c : cases) {
    const std::size_t count = straight(c.calls, SIZE_MAX).size();
    // Failing at each call, and at none.
    for (std::size_t failAt = 1; failAt <= count + 1; failAt += count > 50 ? 97 : 1) {
      RecordingSink sink(failAt);
      BackgroundBuffer buffer(&sink);
      ASSERT_TRUE(buffer.start());
      for (const std::string& call : c.calls) make(buffer, call);
      const bool passed = buffer.finish();
      EXPECT_TRUE(sink.calls() == straight(c.calls, failAt)) << c.comment << ", fail at " << failAt;
      EXPECT_EQ(passed, failAt > count) << c.comment << ", fail at " << failAt;
    }
  }
}

TEST(BackgroundBuffer, AfterFinishCallsGoStraightToTheSink) {
  RecordingSink sink(SIZE_MAX);
  BackgroundBuffer buffer(&sink);
  buffer.start();
  make(buffer, "ab");
  EXPECT_TRUE(buffer.finish());
  EXPECT_EQ(sink.calls().size(), 1u);
  make(buffer, "cd");
  make(buffer, "");
  EXPECT_TRUE(sink.calls() == (std::vector<std::string>{"p:ab", "p:cd", "s"}));
}

}  // namespace
