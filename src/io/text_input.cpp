// Reading text files with the platform's line ends.

#include "io/text_input.h"

std::streambuf::int_type CrLfToLfBuffer::underflow() {
  const int_type eof = traits_type::eof();
  std::size_t count = 0;
  // Fill the buffer with what the source holds without reading further, but
  // with at least one byte unless the source is at its end.
  while (count < sizeof buffer_ && (count == 0 || source_->in_avail() > 0)) {
    int_type c = source_->sbumpc();
    if (traits_type::eq_int_type(c, eof)) break;
    if (c == '\r' && traits_type::eq_int_type(source_->sgetc(), '\n')) c = source_->sbumpc();
    buffer_[count++] = traits_type::to_char_type(c);
  }
  setg(buffer_, buffer_, buffer_ + count);
  return count == 0 ? eof : traits_type::to_int_type(buffer_[0]);
}

TextInputFile::TextInputFile(const std::filesystem::path& path) : std::istream(nullptr) {
#ifdef _WIN32
  rdbuf(&lines_);
#else
  rdbuf(&file_);
#endif
  // Binary: the line ends are this class's business, not the C runtime's.
  if (file_.open(path, std::ios::in | std::ios::binary) == nullptr) setstate(std::ios::failbit);
}

void TextInputFile::close() {
  if (file_.close() == nullptr) setstate(std::ios::failbit);
}
