// lossless-join SCHEMA REPORT: reads the schema file, copies every line it
// reads into the report, decides by the tableau chase whether the
// decomposition is lossless-join under the dependencies, and ends the report
// with a blank line and the verdict word. The only console output is one
// message line on standard output; nothing goes to standard error.
//
// The argument count tested is the count after the start-up has expanded
// wildcard patterns, which on Windows the C runtime does.
//
// Exit status: 0 after a verdict; 1 for a wrong argument count, a file that
// cannot be opened, read or written, or exhausted memory; -1 from the
// chase's "error".

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "schema_reader.h"
#include "schema_types.h"
#include "tableau.h"
#include "text_input.h"
#include "text_output.h"

#ifdef __MINGW32__
// mingw-w64's start-up expands wildcard patterns in the arguments into the
// matching file names before main runs, as the Windows C runtime does with
// setargv.obj (see CMakeLists.txt), only when this is set.
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

// The verdict words, with the letter e-acute as the single byte E9.
constexpr char kLossless[] = "vesztes\xE9gmentes";
constexpr char kLossy[] = "vesztes\xE9ges";

int fail(const char* message) {
  std::cout << message << std::endl;
  return 1;
}

bool isDirectory(const char* path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

// True when both paths name one existing file, through links too.
bool isSameFile(const char* a, const char* b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// A file that did not open for want of memory (the C library allocates its
// stream) is exhausted memory, not a missing file.
void throwIfOutOfMemory(bool opened) {
  if (!opened && errno == ENOMEM) throw std::bad_alloc();
}

int run(const char* schemaPath, const char* reportPath) {
  TextInputFile schema(schemaPath);
  throwIfOutOfMemory(schema.is_open());
  // Opening the report would truncate the schema if both are one file.
  if (isSameFile(schemaPath, reportPath)) return fail("File open error!");
  TextOutputFile report(reportPath);
  throwIfOutOfMemory(report.is_open());
  if (!schema.is_open() || isDirectory(schemaPath) || !report.is_open()) {
    return fail("File open error!");
  }

  // A read error (not the end of the file) surfaces as an exception, and so
  // does an allocation failure while a line is read.
  schema.exceptions(std::ios::badbit);
  Decomposition decomposition;
  DependencyList dependencies;
  AttributeNameSet names;
  try {
    readSchemaFile(schema, report, decomposition, dependencies, names);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    return fail("File read error!");
  }
  const AttributeList attributes = buildAttributeList(names);
  const bool lossless = isLosslessJoin(attributes, dependencies, decomposition);

  report << '\n' << std::flush;
  report << (lossless ? kLossless : kLossy) << '\n' << std::flush;
  schema.close();
  report.close();
  if (report.fail()) return fail("File write error!");
  // Both files are closed and the verdict is on disk. The lists go back to
  // the system with the process: freeing millions of small blocks one by one
  // would take longer than the rest of a large run.
  std::exit(0);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) return fail("Two parameters required!");
  try {
    return run(argv[1], argv[2]);
  } catch (const std::bad_alloc&) {
    return fail("Out of memory!");
  }
}
