// Writing the report so that no byte is written twice.

#include "io/text_output.h"

#ifndef _WIN32
#include <unistd.h>

#include <cerrno>
#endif

bool WriteOnceBuffer::pass(const char* s, std::streamsize n) {
  if (failed_) return false;
  if (n > 0 && sink_->sputn(s, n) != n) failed_ = true;
  return !failed_;
}

std::streambuf::int_type WriteOnceBuffer::overflow(int_type c) {
  const bool passed = pass(pbase(), pptr() - pbase());
  // Whatever the sink did not take is dropped, never offered again.
  setp(buffer_, buffer_ + sizeof buffer_);
  if (!passed) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize WriteOnceBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= epptr() - pptr()) return std::streambuf::xsputn(s, n);
  // More than fits: what is buffered, then these bytes straight on.
  if (traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof())) return 0;
  if (n < epptr() - pptr()) return std::streambuf::xsputn(s, n);
  return pass(s, n) ? n : 0;
}

int WriteOnceBuffer::sync() {
  const bool passed = pass(pbase(), pptr() - pbase());
  setp(buffer_, buffer_ + sizeof buffer_);
  return passed ? 0 : -1;
}

#ifdef _WIN32

TextOutputFile::TextOutputFile(const std::filesystem::path& path) : std::ostream(nullptr) {
  rdbuf(&buffer_);
  // Unbuffered: the file keeps no copy of a failed write to write again.
  file_.pubsetbuf(nullptr, 0);
  if (file_.open(path, std::ios::out | std::ios::trunc) == nullptr) setstate(std::ios::failbit);
}

TextOutputFile::~TextOutputFile() { buffer_.pubsync(); }

bool TextOutputFile::is_open() const { return file_.is_open(); }

void TextOutputFile::close() {
  if (buffer_.pubsync() != 0) setstate(std::ios::badbit);
  if (file_.close() == nullptr) setstate(std::ios::failbit);
}

#else

std::streamsize DescriptorSink::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    const ssize_t written = ::write(fd_, s + done, static_cast<std::size_t>(n - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    done += written;
  }
  return done;
}

std::streambuf::int_type DescriptorSink::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

TextOutputFile::TextOutputFile(const std::filesystem::path& path) : std::ostream(nullptr) {
  rdbuf(&buffer_);
  // The C library's stream is only the open file: its buffer is never used.
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    setstate(std::ios::failbit);
    return;
  }
  sink_.setDescriptor(fileno(file_));
}

TextOutputFile::~TextOutputFile() {
  if (file_ == nullptr) return;
  buffer_.pubsync();
  std::fclose(file_);
}

bool TextOutputFile::is_open() const { return file_ != nullptr; }

void TextOutputFile::close() {
  if (buffer_.pubsync() != 0) setstate(std::ios::badbit);
  if (file_ == nullptr || std::fclose(file_) != 0) setstate(std::ios::failbit);
  file_ = nullptr;
}

#endif
