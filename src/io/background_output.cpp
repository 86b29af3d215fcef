// The log of calls and the thread that replays it. The log is a chain of
// blocks; each record is a 32-bit header, then for a piece its bytes:
// kSyncRecord for a sync, else the piece's length. A record never spans two
// blocks, and a piece too long for one block is passed on by the caller
// itself once the thread has caught up.
//
// The caller publishes a block's records by its count of bytes, then the
// log's total (handed_); the thread replays up to what it sees of the
// block's count (which may already be ahead of handed_) and then counts them
// in replayed_. A block's successor is linked before anything
// is published in it, so once the thread has replayed every published byte
// of a block and more is handed, the successor is there, and the block is
// the thread's to free. Each side sleeps only after saying so (writerAsleep_,
// callerWaiting_) and looking once more, and the other side wakes it under
// the mutex, so that no wake-up is lost.

#include "io/background_output.h"

#include <cstring>
#include <new>
#include <system_error>
#include <utility>

#ifndef LJ_BACKGROUND_WRITES

bool BackgroundBuffer::start() { return false; }

bool BackgroundBuffer::finish() { return true; }

std::streambuf::int_type BackgroundBuffer::overflow(int_type c) { return sink_->sputc(c); }

std::streamsize BackgroundBuffer::xsputn(const char* s, std::streamsize n) {
  return sink_->sputn(s, n);
}

int BackgroundBuffer::sync() { return sink_->pubsync(); }

#else

namespace {

constexpr std::uint32_t kSyncRecord = UINT32_MAX;
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
// At most this many blocks wait (16 MiB): then the writes are the slower
// part of the run (or the report is a pipe read slowly), and the caller stops
// the thread and writes itself; the log is never held whole in memory.
constexpr std::size_t kMostBlocks = 256;

}  // namespace

struct BackgroundBuffer::Block {
  std::atomic<std::size_t> published{0};
  std::atomic<Block*> next{nullptr};
  std::size_t used = 0;  // the caller's count, published at each sync
  char bytes[kBlockBytes];
};

bool BackgroundBuffer::start() {
  if (thread_.joinable()) return true;
  last_ = new (std::nothrow) Block;
  if (last_ == nullptr) return false;
  blocks_ = 1;
  try {
    thread_ = std::thread(&BackgroundBuffer::replayAll, this, last_);
  } catch (const std::system_error&) {
    delete last_;
    last_ = nullptr;
    return false;
  } catch (...) {
    delete last_;
    last_ = nullptr;
    throw;
  }
  return true;
}

bool BackgroundBuffer::finish() {
  if (!thread_.joinable()) return !sinkFailed_;
  publish();
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  more_.notify_one();
  thread_.join();
  // The thread stopped between two calls; the rest are made here, once the
  // process has one thread again, where each write costs the system less
  // (a descriptor shared by threads is locked for each write). The thread
  // freed the blocks before the one it stopped in.
  Block* block = leftover_;
  std::size_t done = leftoverDone_;
  while (block != nullptr) {
    replay(block->bytes + done, block->published.load(std::memory_order_relaxed) - done, false);
    delete std::exchange(block, block->next.load(std::memory_order_relaxed));
    done = 0;
  }
  leftover_ = nullptr;
  last_ = nullptr;
  return !sinkFailed_;
}

std::streambuf::int_type BackgroundBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize BackgroundBuffer::xsputn(const char* s, std::streamsize n) {
  if (thread_.joinable() && n >= 0) {
    const auto size = static_cast<std::size_t>(n);
    if (size <= kBlockBytes - sizeof(std::uint32_t) && makeRoom(sizeof(std::uint32_t) + size)) {
      append(static_cast<std::uint32_t>(size), s, size);
      return n;
    }
  }
  // The sink's own call, once the thread (if it still runs) has made every earlier one.
  if (thread_.joinable()) waitUntilReplayed();
  if (sinkFailed_) return 0;
  const std::streamsize passed = sink_->sputn(s, n);
  if (passed != n) sinkFailed_ = true;
  return passed;
}

int BackgroundBuffer::sync() {
  if (thread_.joinable() && makeRoom(sizeof(std::uint32_t))) {
    append(kSyncRecord, nullptr, 0);
    publish();
    return 0;
  }
  if (thread_.joinable()) waitUntilReplayed();
  if (sinkFailed_) return -1;
  if (sink_->pubsync() == -1) sinkFailed_ = true;
  return sinkFailed_ ? -1 : 0;
}

bool BackgroundBuffer::makeRoom(std::size_t bytes) {
  if (kBlockBytes - last_->used >= bytes) return true;
  // All of the log is published first, so that the thread can free blocks.
  publish();
  if (blocks_ >= kMostBlocks) {
    // The writes cannot keep up with the caller: it makes them itself from
    // here on, once the process has one thread again (see finish()).
    finish();
    return false;
  }
  Block* const next = new (std::nothrow) Block;
  if (next == nullptr) return false;
  ++blocks_;
  last_->next.store(next, std::memory_order_release);
  last_ = next;
  return true;
}

void BackgroundBuffer::append(std::uint32_t header, const char* s, std::size_t n) {
  char* const at = last_->bytes + last_->used;
  std::memcpy(at, &header, sizeof header);
  if (n > 0) std::memcpy(at + sizeof header, s, n);
  last_->used += sizeof header + n;
}

void BackgroundBuffer::publish() {
  const std::size_t used = last_->used;
  const std::size_t before = last_->published.load(std::memory_order_relaxed);
  if (used == before) return;
  last_->published.store(used, std::memory_order_release);
  published_ += used - before;
  handed_ = published_;
  if (writerAsleep_) {
    const std::lock_guard<std::mutex> lock(mutex_);
    more_.notify_one();
  }
}

void BackgroundBuffer::waitUntilReplayed() {
  publish();
  std::unique_lock<std::mutex> lock(mutex_);
  callerWaiting_ = true;
  caughtUp_.wait(lock, [&] { return replayed_ >= published_; });
  callerWaiting_ = false;
}

void BackgroundBuffer::notifyCaller() {
  if (!callerWaiting_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  caughtUp_.notify_one();
}

void BackgroundBuffer::replayAll(Block* block) {
  std::size_t done = 0;  // bytes of `block` replayed
  std::uint64_t replayed = 0;
  while (!stopping_) {
    // A block's count may run ahead of handed_, never behind it.
    if (handed_ <= replayed) {
      waitForMore(replayed);
      continue;
    }
    const std::size_t end = block->published.load(std::memory_order_acquire);
    if (end == done) {
      // Everything of this block is replayed and more was handed: it is in the next one.
      Block* const next = block->next.load(std::memory_order_acquire);
      delete block;
      --blocks_;
      notifyCaller();
      block = next;
      done = 0;
      continue;
    }
    const std::size_t made = replay(block->bytes + done, end - done, true);
    replayed += made;
    done += made;
    replayed_ = replayed;
    notifyCaller();
  }
  leftover_ = block;
  leftoverDone_ = done;
}

std::size_t BackgroundBuffer::replay(const char* records, std::size_t size, bool stoppable) {
  const char* const start = records;
  const char* const end = records + size;
  while (records < end) {
    if (stoppable && stopping_.load(std::memory_order_relaxed)) break;
    std::uint32_t header = 0;
    std::memcpy(&header, records, sizeof header);
    records += sizeof header;
    const std::size_t n = header == kSyncRecord ? 0 : header;
    // After a failure, nothing more: the caller's stream would have gone bad.
    if (!sinkFailed_) {
      const bool passed = header == kSyncRecord
                              ? sink_->pubsync() != -1
                              : sink_->sputn(records, static_cast<std::streamsize>(n)) ==
                                    static_cast<std::streamsize>(n);
      if (!passed) sinkFailed_ = true;
    }
    records += n;
  }
  return static_cast<std::size_t>(records - start);
}

void BackgroundBuffer::waitForMore(std::uint64_t replayed) {
  std::unique_lock<std::mutex> lock(mutex_);
  writerAsleep_ = true;
  more_.wait(lock, [&] { return handed_ > replayed || stopping_; });
  writerAsleep_ = false;
}

#endif
