// The report as a text stream of this platform, written so that no byte is
// ever written twice. std::filebuf keeps the bytes of a write that failed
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

#ifndef _WIN32
/// Writes what it is given to a file descriptor, keeping nothing: all of it, in as few write
/// calls as the system allows (one when it takes everything at once), again after a call that
/// was interrupted or took part; after a call that fails, it has written what it says.
class DescriptorSink : public std::streambuf {
 public:
  void setDescriptor(int fd) { fd_ = fd; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type c) override;

 private:
  int fd_ = -1;
};
#endif

/// A file opened for writing as a text stream, through a WriteOnceBuffer.
/// The path is taken as the platform holds it: bytes on POSIX, UTF-16 on Windows.
class TextOutputFile : public std::ostream {
 public:
  explicit TextOutputFile(const std::filesystem::path& path);
  ~TextOutputFile() override;

  bool is_open() const;
  /// Writes what is buffered and closes the file; a failure sets failbit.
  void close();

 private:
#ifdef _WIN32
  std::filebuf file_;
  WriteOnceBuffer buffer_{&file_};
#else
  std::FILE* file_ = nullptr;  // opened by the C library, as a file stream would be
  DescriptorSink sink_;
  WriteOnceBuffer buffer_{&sink_};
#endif
};

#endif  // LOSSLESS_JOIN_IO_TEXT_OUTPUT_H_
