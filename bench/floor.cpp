// The least that any run of the tool must do on a file: read each line and
// write it with a newline and a flush. Usage: floor SCHEMA REPORT

#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
  if (argc != 3) return 1;
  std::ifstream in(argv[1]);
  std::ofstream out(argv[2]);
  std::string line;
  while (std::getline(in, line)) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.put('\n');
    out.flush();
  }
  return 0;
}
