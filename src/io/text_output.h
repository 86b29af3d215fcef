// The report, and the standard output of a command whose document it is, as
// text streams of this platform, written so that no byte is ever written
// twice. std::filebuf keeps the bytes of a write that failed
// and writes all of them again when it is flushed or closed, also those
// that the failed write had already put in the file: a write that stops
// part way (a disk that fills up, a network file system) and a retry that
// succeeds would repeat the start of a line. Here the stream's buffer hands
// each byte once to a sink that keeps none: after a write that fails or
// stops short, nothing more is written. On POSIX the sink writes to the
// file's descriptor, one write call per flush (the report flushes each
// line); on Windows it is the file's own buffer, turned off, which writes
// each '\n' as CR LF.

#ifndef LOSSLESS_JOIN_IO_TEXT_OUTPUT_H_
#define LOSSLESS_JOIN_IO_TEXT_OUTPUT_H_

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <streambuf>

#include "io/background_output.h"

/// Buffers output for another buffer and passes each byte on to it at most once.
class WriteOnceBuffer : public std::streambuf {
 public:
  /// `sink` keeps no bytes of its own that it could write again (an unbuffered filebuf).
  explicit WriteOnceBuffer(std::streambuf* sink) : sink_(sink) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }

  /// True once the sink took fewer bytes than it was given.
  bool failed() const { return failed_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Passes n bytes on; false, and failed from then on, when the sink takes fewer.
  bool pass(const char* s, std::streamsize n);

  std::streambuf* sink_;
  bool failed_ = false;
  char buffer_[8192];
};

/// The descriptor of standard output, on POSIX and on Windows.
inline constexpr int kStandardOutput = 1;

/// Closes an open file descriptor; false when the system reports that it failed.
bool closeDescriptor(int descriptor);

/// Writes each piece straight to an open file descriptor, with no buffer of its own: again
/// after an interrupted or short write, as the file streams do, and never again after an
/// error; a piece that the system takes at once is one write call. Allocates nothing.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  int descriptor_;
};

/// A file opened for writing as a text stream, through a WriteOnceBuffer.
/// The path is taken as the platform holds it: bytes on POSIX, UTF-16 on Windows.
class TextOutputFile : public std::ostream {
 public:
  explicit TextOutputFile(const std::filesystem::path& path);
  ~TextOutputFile() override;

  bool is_open() const;
  /// From now on the writes are made by a thread of their own, the same calls in the same
  /// order, where there are threads; close() waits for them. Failures show at close().
  void writeInBackground();
  /// Writes what is buffered and closes the file; a failure sets failbit.
  void close();

 private:
#ifdef _WIN32
  std::filebuf file_;
  WriteOnceBuffer buffer_{&file_};
  BackgroundBuffer background_{&buffer_};
#else
  std::FILE* file_;  // opened by the C library, as a file stream would be; its buffer unused
  DescriptorBuffer sink_;
  WriteOnceBuffer buffer_{&sink_};
  BackgroundBuffer background_{&buffer_};
#endif
};

/// An open file descriptor, standard output for a command whose document it is, as a text
/// stream through a WriteOnceBuffer: no byte is written twice, and nothing is allocated,
/// so that a message about exhausted memory can follow what was written.
class DescriptorOutput : public std::ostream {
 public:
  explicit DescriptorOutput(int descriptor);
  ~DescriptorOutput() override;

  /// Writes what is buffered and closes the descriptor; a failure of either sets failbit.
  void close();

 private:
  int descriptor_;
  DescriptorBuffer sink_;
  WriteOnceBuffer buffer_{&sink_};
};

#endif  // LOSSLESS_JOIN_IO_TEXT_OUTPUT_H_
