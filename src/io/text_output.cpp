// Writing the report and standard output so that no byte is written twice.

#include "io/text_output.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

namespace {

// Writes n bytes to the descriptor, on until all are written or a write
// fails other than by an interruption; returns the count written. On
// Windows a text-mode descriptor writes each LF as CR LF and counts it as
// one byte.
std::streamsize writeAll(int descriptor, const char* s, std::streamsize n) {
  std::streamsize written = 0;
  while (written < n) {
#ifdef _WIN32
    const int count = ::_write(descriptor, s + written, static_cast<unsigned>(n - written));
    if (count <= 0) break;
#else
    const ssize_t count = ::write(descriptor, s + written, static_cast<std::size_t>(n - written));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
#endif
    written += count;
  }
  return written;
}

}  // namespace

bool closeDescriptor(int descriptor) {
#ifdef _WIN32
  return ::_close(descriptor) == 0;
#else
  return ::close(descriptor) == 0;
#endif
}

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

std::streambuf::int_type DescriptorBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return writeAll(descriptor_, &byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorBuffer::xsputn(const char* s, std::streamsize n) {
  return writeAll(descriptor_, s, n);
}

DescriptorOutput::DescriptorOutput(int descriptor)
    : std::ostream(nullptr), descriptor_(descriptor), sink_(descriptor) {
  rdbuf(&buffer_);
}

DescriptorOutput::~DescriptorOutput() { buffer_.pubsync(); }

void DescriptorOutput::close() {
  if (buffer_.pubsync() != 0) setstate(std::ios::failbit);
  if (!closeDescriptor(descriptor_)) setstate(std::ios::failbit);
}

#ifdef _WIN32

TextOutputFile::TextOutputFile(const std::filesystem::path& path) : std::ostream(nullptr) {
  rdbuf(&background_);
  // Unbuffered: the file keeps no copy of a failed write to write again.
  file_.pubsetbuf(nullptr, 0);
  if (file_.open(path, std::ios::out | std::ios::trunc) == nullptr) setstate(std::ios::failbit);
}

TextOutputFile::~TextOutputFile() {
  background_.finish();
  buffer_.pubsync();
}

bool TextOutputFile::is_open() const { return file_.is_open(); }

void TextOutputFile::close() {
  if (!background_.finish() || buffer_.pubsync() != 0) setstate(std::ios::badbit);
  if (file_.close() == nullptr) setstate(std::ios::failbit);
}

#else

// The C library opens the file, as a file stream would (so that a failed
// allocation there is exhausted memory): its stream's own buffer is never
// used, and the bytes go to its descriptor, one write call per flush.
TextOutputFile::TextOutputFile(const std::filesystem::path& path)
    : std::ostream(nullptr),
      file_(std::fopen(path.c_str(), "w")),
      sink_(file_ != nullptr ? fileno(file_) : -1) {
  rdbuf(&background_);
  if (file_ == nullptr) setstate(std::ios::failbit);
}

TextOutputFile::~TextOutputFile() {
  if (file_ == nullptr) return;
  background_.finish();
  buffer_.pubsync();
  std::fclose(file_);
}

bool TextOutputFile::is_open() const { return file_ != nullptr; }

void TextOutputFile::close() {
  if (!background_.finish() || buffer_.pubsync() != 0) setstate(std::ios::badbit);
  if (file_ == nullptr || std::fclose(file_) != 0) setstate(std::ios::failbit);
  file_ = nullptr;
}

#endif

void TextOutputFile::writeInBackground() {
  if (is_open()) background_.start();
}
