// The least that any run of the tool must do on a file: read the lines that
// the tool reads (up to the blank line after the dependencies) and write each
// with its newline, one write per line, as the report's flush per line
// demands. It reads in large blocks and writes straight from them.
// Usage: floor SCHEMA REPORT

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Writes all of `size` bytes in one call when the system takes them at once.
bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return 1;
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0) return 1;
  std::vector<char> block(1 << 20);
  std::string line;  // a line that began in an earlier block
  int blanks = 0;
  for (;;) {
    const ssize_t got = read(in, block.data(), block.size());
    if (got <= 0) break;
    const char* start = block.data();
    const char* const end = block.data() + got;
    for (const char* p = start; p < end; ++p) {
      if (*p != '\n') continue;
      const bool blank = line.empty() && p == start;
      if (line.empty()) {
        if (!writeAll(out, start, static_cast<std::size_t>(p + 1 - start))) return 1;
      } else {
        line.append(start, p + 1);
        if (!writeAll(out, line.data(), line.size())) return 1;
        line.clear();
      }
      start = p + 1;
      if (blank && ++blanks == 2) return close(out) == 0 ? 0 : 1;
    }
    line.append(start, end);
  }
  if (!line.empty()) {
    line.push_back('\n');
    if (!writeAll(out, line.data(), line.size())) return 1;
  }
  return close(out) == 0 ? 0 : 1;
}
