// The schema file as a text stream of this platform. On POSIX a text file is
// read exactly as stored. On Windows a CR LF pair is read as one LF; every
// other byte is read as stored, a lone CR and the byte 1A included (the C
// runtime's text mode would take 1A for the end of the file and drop the
// rest of it).

#ifndef LOSSLESS_JOIN_IO_TEXT_INPUT_H_
#define LOSSLESS_JOIN_IO_TEXT_INPUT_H_

#include <filesystem>
#include <fstream>
#include <istream>
#include <streambuf>

/// Passes on the bytes of another buffer, each CR LF pair as a single LF.
class CrLfToLfBuffer : public std::streambuf {
 public:
  explicit CrLfToLfBuffer(std::streambuf* source) : source_(source) {}

 protected:
  int_type underflow() override;

 private:
  std::streambuf* source_;
  char buffer_[4096];
};

/// A file opened for reading as a text stream; on Windows with CR LF read as LF.
/// The path is taken as the platform holds it: bytes on POSIX, UTF-16 on Windows.
class TextInputFile : public std::istream {
 public:
  explicit TextInputFile(const std::filesystem::path& path);

  bool is_open() const { return file_.is_open(); }
  /// Closes the file; a failure sets failbit.
  void close();

 private:
  std::filebuf file_;
#ifdef _WIN32
  CrLfToLfBuffer lines_{&file_};
#endif
};

#endif  // LOSSLESS_JOIN_IO_TEXT_INPUT_H_
