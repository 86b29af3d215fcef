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

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ios>
#include <new>

#include "core/chase.h"
#include "core/large_array.h"
#include "core/schema_reader.h"
#include "core/schema_types.h"
#include "core/verdict.h"
#include "io/text_input.h"
#include "io/text_output.h"
#include "io/tool_start.h"

// Wildcard patterns in the arguments are expanded before wmain runs.
#include "io/expand_wildcards.h"

namespace {

// What the schema file holds (NumberedSchema: each distinct name once), and
// what the chase leaves. Both outlive run(), so that main can leave without
// freeing them.
using Schema = NumberedSchema;

// The chase keeps small blocks for each column that a dependency names:
// with many names, most of a run's memory is such blocks, which the heap
// takes from the system a page at a time (the bench's `sparse` family,
// 100,000 names: 12,000 page faults). Such a run gets the heap ready at once
// for about kHeapBytesPerItem for each name in its lists, on huge pages
// where the system offers them. A run with fewer names is left as it is:
// huge pages would add to its peak (a few whole pages) more than they save.
constexpr std::size_t kManyNames = std::size_t{1} << 16;
constexpr std::size_t kHeapBytesPerItem = 96;

void prepareHeapForChase(const Schema& schema) {
  if (schema.nameCount() < kManyNames || schema.componentCount() < 2 ||
      schema.dependencyCount() == 0) {
    return;  // no chase, or a small one
  }
  const std::size_t items = schema.componentNames.size() + schema.sideNames.size();
  if (items > SIZE_MAX / kHeapBytesPerItem) return;
  adviseHugePagesForHeap(items * kHeapBytesPerItem);
}

// The whole run after the argument count; returns the exit status.
int run(const std::filesystem::path& schemaPath, const std::filesystem::path& reportPath,
        Schema& schema, ChaseRemains& remains) {
  // Opening the report would truncate the schema if both are one file; and
  // a pipe named twice would read back its own echo.
  if (isSameFile(schemaPath, reportPath)) return printFailure(kFileOpenError);
  TextInputFile schemaFile(schemaPath);
  throwIfOutOfMemory(schemaFile.is_open());
  TextOutputFile report(reportPath);
  throwIfOutOfMemory(report.is_open());
  if (!isReadableSchema(schemaFile, schemaPath) || !report.is_open()) {
    return printFailure(kFileOpenError);
  }
  // The lines' writes go on while the file is read and chased.
  report.writeInBackground();

  // A read error (not the end of the file) surfaces as the stream's failure;
  // an allocation failure while a line is read goes on as std::bad_alloc.
  schemaFile.exceptions(std::ios::badbit);
  try {
    readSchemaFile(schemaFile, report, schema);
  } catch (const std::ios_base::failure&) {
    report.close();  // every line read is written before the message
    return printFailure(kFileReadError);
  }
  prepareHeapForChase(schema);
  const bool lossless = isLosslessJoin(schema, &remains);

  report << '\n' << std::flush;
  report << verdictWord(lossless) << '\n' << std::flush;
  schemaFile.close();
  report.close();
  if (report.fail()) return printFailure(kFileWriteError);
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
#else
int main(int argc, char* argv[]) {
#endif
  // Before any file is opened: none may become standard output.
  if (!prepareToolStart()) return 1;
  if (argc != 3) return printFailure(kTwoParametersRequired);
  Schema schema;
  ChaseRemains remains;
  int status = 1;
  try {
    status = run(argumentPath(argv[1]), argumentPath(argv[2]), schema, remains);
  } catch (const std::bad_alloc&) {
    status = printFailure(kOutOfMemory);
  }
  // Every file is closed. exit, unlike a return, leaves the schema's lists
  // and the chase's blocks to go back to the system with the process:
  // freeing millions of small blocks one by one would take longer than the
  // rest of a large run.
  std::exit(status);
}
