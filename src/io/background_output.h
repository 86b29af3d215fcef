// A stream buffer that lets a thread of its own make the writes of another
// buffer, so that the caller goes on (reading, chasing) while the system
// writes. What the caller hands over is kept as a log of the calls it made
// (each sputn piece with its bytes, each sync), and the thread makes the
// same calls on the other buffer in the same order: the same pieces reach
// it, so it makes the same write calls as it would have made for the caller.
//
// What holds:
//   - the thread allocates nothing: every block of the log is allocated by
//     the caller, one for each block's worth of bytes, whatever the timing;
//     a block that cannot be had is no failure: the caller then waits until
//     the thread has caught up and makes the call on the other buffer itself;
//   - a sync always succeeds here; whether the other buffer took everything
//     is known after finish(). Once it has failed, it is handed nothing more,
//     as a stream made bad by that failure would hand it nothing more;
//   - finish() (also from the destructor) stops the thread between two
//     calls and makes the rest itself: it returns once every call handed
//     over has been made, in order, and the thread has ended.
//   - once 16 MiB of the log wait, the writes are the slower part of the
//     run: the caller finishes the thread, and every later call goes
//     straight to the other buffer.
// Where threads are unavailable (Windows, the web page), or one cannot be
// started, every call goes straight to the other buffer, as without this.

#ifndef LOSSLESS_JOIN_IO_BACKGROUND_OUTPUT_H_
#define LOSSLESS_JOIN_IO_BACKGROUND_OUTPUT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <streambuf>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#define LJ_BACKGROUND_WRITES 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

/// Hands what is written to a thread that passes it on to `sink`, call by call.
class BackgroundBuffer : public std::streambuf {
 public:
  explicit BackgroundBuffer(std::streambuf* sink) : sink_(sink) {}
  ~BackgroundBuffer() override { finish(); }
  BackgroundBuffer(const BackgroundBuffer&) = delete;
  BackgroundBuffer& operator=(const BackgroundBuffer&) = delete;

  /// Starts the thread; false where there is none, and then calls go straight to the sink.
  bool start();
  /// Waits until every call handed over is made and the thread has ended; false if the sink
  /// took fewer bytes than it was given or failed to sync. Later calls go straight to it.
  bool finish();
  /// True once the thread's calls on the sink failed (it took fewer bytes than it was given or
  /// failed to sync); calls made straight on the sink tell their failures by what they return.
#ifdef LJ_BACKGROUND_WRITES
  bool failed() const { return sinkFailed_; }
#else
  bool failed() const { return false; }
#endif

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  std::streambuf* sink_;

#ifdef LJ_BACKGROUND_WRITES
  struct Block;
  // Room for `bytes` more in the last block; false when no block could be had.
  bool makeRoom(std::size_t bytes);
  void append(std::uint32_t header, const char* s, std::size_t n);
  void publish();
  void waitUntilReplayed();
  void notifyCaller();
  // The thread: replays the log, block by block, freeing each that it leaves.
  void replayAll(Block* block);
  // Makes the calls of the records, up to where `stoppable` and stopping_ stop it: the
  // bytes of the records made.
  std::size_t replay(const char* records, std::size_t size, bool stoppable);
  void waitForMore(std::uint64_t replayed);

  std::thread thread_;
  Block* last_ = nullptr;      // the block being filled, the caller's alone
  Block* leftover_ = nullptr;  // where the thread stopped, for finish() to go on from
  std::size_t leftoverDone_ = 0;
  std::uint64_t published_ = 0;
  std::atomic<std::uint64_t> handed_{0};    // bytes of the log published
  std::atomic<std::uint64_t> replayed_{0};  // of them, replayed on the sink
  std::atomic<std::size_t> blocks_{0};      // allocated and not yet freed
  std::atomic<bool> sinkFailed_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> writerAsleep_{false};
  std::atomic<bool> callerWaiting_{false};
  std::mutex mutex_;
  std::condition_variable more_;      // the thread waits for more of the log
  std::condition_variable caughtUp_;  // the caller waits for the thread
#endif
};

#endif  // LOSSLESS_JOIN_IO_BACKGROUND_OUTPUT_H_
