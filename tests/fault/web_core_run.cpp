// The web page's calls run natively, for fault injection: web/lj_web.cpp,
// built for this machine, gets the bytes of a schema file read whole into
// memory, as the page's worker hands it the bytes of an opened file.
//
//   web_core_run (--report | --explain | --practice) [--windows] [--max-steps N] SCHEMA
//
// --practice asks practice mode, after the one move "dependency 1 on rows 1
// and 2", whether it is done and whether "lossless" is the verdict.
//
// Writes the result's bytes on standard output and its message, if any, as
// one line on standard error, and exits with its status. Its own failures
// are those of lossless-join-explain: "File open error!", "File read
// error!", "Out of memory!" (also for a null result, which the page shows
// as exhausted memory), each on standard error with status 1, and status 1
// alone when standard output cannot be written.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <string>

#include "io/text_output.h"
#include "io/tool_start.h"

extern "C" {
struct LjResult;
LjResult* lj_report(const char* bytes, std::size_t size, int windowsLineEnds);
LjResult* lj_explain(const char* bytes, std::size_t size, int maxSteps, int windowsLineEnds);
LjResult* lj_practice(const char* bytes, std::size_t size, int windowsLineEnds,
                      const std::uint32_t* moves, std::size_t moveCount, int request);
const char* lj_result_data(const LjResult* result);
std::size_t lj_result_size(const LjResult* result);
const char* lj_result_message(const LjResult* result);
int lj_result_status(const LjResult* result);
void lj_result_free(LjResult* result);
}

namespace {

enum class Which { kReport, kExplain, kPractice };

struct Call {
  Which which = Which::kReport;
  bool windowsLineEnds = false;
  int maxSteps = -1;  // every step
  const char* schema = nullptr;
};

bool parse(int argc, char** argv, Call& call) {
  bool named = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--report" || arg == "--explain" || arg == "--practice") {
      call.which = arg == "--report"    ? Which::kReport
                   : arg == "--explain" ? Which::kExplain
                                        : Which::kPractice;
      named = true;
    } else if (arg == "--windows") {
      call.windowsLineEnds = true;
    } else if (arg == "--max-steps" && i + 1 < argc) {
      call.maxSteps = std::atoi(argv[++i]);
    } else if (call.schema == nullptr) {
      call.schema = argv[i];
    } else {
      return false;
    }
  }
  return named && call.schema != nullptr;
}

// The whole file; throws std::ios_base::failure for a read error.
std::string contentOf(std::ifstream& file) {
  file.exceptions(std::ios::badbit);
  std::string bytes;
  char chunk[4096];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  return bytes;
}

LjResult* callOn(const Call& call, const std::string& bytes) {
  static const std::uint32_t kMove[] = {1, 1, 2};
  switch (call.which) {
    case Which::kExplain:
      return lj_explain(bytes.data(), bytes.size(), call.maxSteps, call.windowsLineEnds);
    case Which::kPractice:
      return lj_practice(bytes.data(), bytes.size(), call.windowsLineEnds, kMove, 1, 2);
    case Which::kReport:
      break;
  }
  return lj_report(bytes.data(), bytes.size(), call.windowsLineEnds);
}

int run(const Call& call, DescriptorOutput& out) {
  std::ifstream file(call.schema, std::ios::binary);
  throwIfOutOfMemory(file.is_open());
  if (!file.is_open()) return printFailure(kFileOpenError, std::cerr);
  std::string bytes;
  try {
    bytes = contentOf(file);
  } catch (const std::ios_base::failure&) {
    return printFailure(kFileReadError, std::cerr);
  }
  LjResult* result = callOn(call, bytes);
  if (result == nullptr) return printFailure(kOutOfMemory, std::cerr);
  // Nothing from here on allocates, so the result is freed on every path.
  out.write(lj_result_data(result), static_cast<std::streamsize>(lj_result_size(result)));
  out.close();
  if (*lj_result_message(result) != '\0') printFailure(lj_result_message(result), std::cerr);
  const int status = out.fail() ? 1 : lj_result_status(result);
  lj_result_free(result);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (!prepareToolStart()) return 1;
  DescriptorOutput out(STDOUT_FILENO);
  try {
    Call call;
    if (!parse(argc, argv, call)) {
      std::cerr << "usage: web_core_run (--report | --explain | --practice) [--windows] "
                   "[--max-steps N] SCHEMA\n";
      return 2;
    }
    return run(call, out);
  } catch (const std::bad_alloc&) {
    return printFailure(kOutOfMemory, std::cerr);
  }
}
