// The web page's way into the core: C functions on byte buffers, compiled to
// WebAssembly together with the core library. Every call takes the schema
// file's bytes as they are (a pointer and a length, NUL and every other byte
// included) and gives back a result that the caller owns and frees with
// lj_result_free: the output bytes, a message and a status. Nothing is kept
// between calls.
//
// lj_report gives exactly the report that `lossless-join SCHEMA REPORT`
// writes, and the status and message that it prints: status 0 and no
// message after a verdict; status 1 and "Out of memory!" (or "File read
// error!") with the lines read so far when it fails. lj_explain gives the
// JSON that `lossless-join-explain --json` writes, with the same messages
// (and the JSON written so far when one ends it); lj_explain_options gives
// what the command writes with the options of one string, parsed as the
// command parses its arguments. With Windows line ends the schema is read as
// the Windows build reads it, a CR LF pair as one line end, and the report
// is written as it writes it, every line end as CR LF. lj_practice replays a
// student's moves on the starting tableau and gives practice mode's answer
// as JSON (explain/practice.h).
//
// Exhausted memory surfaces as std::bad_alloc (the module is built with C++
// exceptions and a bounded, growing memory in which malloc returns null).
// A null result means that not even the result could be allocated.

#include <cstddef>
#include <cstdint>
#include <ios>
#include <istream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/schema_reader.h"
#include "core/schema_types.h"
#include "core/verdict.h"
#include "explain/explain.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "explain/practice.h"
#include "io/text_input.h"
#include "io/tool_start.h"

struct LjResult {
  std::string data;          // the report's bytes, or the explanation's JSON
  const char* message = "";  // empty on success, else one of the tool's messages
  int status = 0;            // the tool's exit status
};

namespace {

// Every LF written as CR LF, as the Windows build's text-mode report has it.
std::string withCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The tool's run on a stream: the report goes to `report`; returns the
// message, empty after a verdict. Throws std::bad_alloc.
const char* runOnStream(std::istream& schema, std::ostream& report) {
  // As in the tool: a read error surfaces as the stream's failure, and an
  // allocation failure while a line is read or written goes on as
  // std::bad_alloc (a string stream would otherwise swallow it and leave the
  // report short).
  schema.exceptions(std::ios::badbit);
  report.exceptions(std::ios::badbit);
  Decomposition decomposition;
  DependencyList dependencies;
  AttributeNameSet names;
  try {
    readSchemaFile(schema, report, decomposition, dependencies, names);
  } catch (const std::ios_base::failure&) {
    return kFileReadError;
  }
  const AttributeList attributes = buildAttributeList(names);
  const bool lossless = isLosslessJoin(attributes, dependencies, decomposition);
  report << '\n' << verdictWord(lossless) << '\n';
  return "";
}

// Runs `work(schema, out)` on the bytes read as a schema stream (each CR LF
// as LF when `windowsLineEnds`) and puts what it wrote, its message and the
// status into `result`.
template <typename Work>
void fill(LjResult& result, const char* bytes, std::size_t size, bool windowsLineEnds, Work work) {
  std::istringstream file(std::string(bytes, size));
  CrLfToLfBuffer lines(file.rdbuf());
  std::istream schema(windowsLineEnds ? static_cast<std::streambuf*>(&lines) : file.rdbuf());
  std::ostringstream out;
  const char* message;
  try {
    message = work(schema, out);
  } catch (const std::bad_alloc&) {
    message = kOutOfMemory;
  }
  result.data = out.str();
  result.message = message;
  result.status = *message == '\0' ? 0 : 1;
}

void fillReport(LjResult& result, const char* bytes, std::size_t size, bool windowsLineEnds) {
  fill(result, bytes, size, windowsLineEnds, runOnStream);
  // What the report holds now is what the tool has flushed to its file.
  if (windowsLineEnds) result.data = withCrLf(result.data);
}

// Reads the schema as lossless-join-explain does and gives it to `write(explained, out)`;
// returns the message, empty after `write`. Throws std::bad_alloc.
template <typename Write>
const char* onExplainedSchema(std::istream& schema, std::ostream& out, const Write& write) {
  schema.exceptions(std::ios::badbit);
  out.exceptions(std::ios::badbit);
  ExplainedSchema explained;
  try {
    explained = readExplainedSchema(schema);
  } catch (const std::ios_base::failure&) {
    return kFileReadError;
  }
  write(explained, out);
  return "";
}

void fillExplanation(LjResult& result, const char* bytes, std::size_t size,
                     const ExplainOptions& options, bool windowsLineEnds) {
  fill(result, bytes, size, windowsLineEnds, [&options](std::istream& schema, std::ostream& out) {
    return onExplainedSchema(schema, out,
                             [&options](const ExplainedSchema& explained, std::ostream& stream) {
                               writeExplanation(stream, explained, options);
                             });
  });
}

// The options of lj_explain_options, or the usage line in `result` when the command would
// refuse them.
std::optional<ExplainOptions> optionsOf(LjResult& result, const char* text) {
  std::optional<ExplainOptions> options = parseExplainOptions(text);
  if (!options) {
    result.message = kExplainUsage;
    result.status = 1;
  }
  return options;
}

// The moves as (dependency, row, row) triples numbered from 1; 0 names nothing.
std::vector<PracticeMove> movesOf(const std::uint32_t* numbers, std::size_t count) {
  const auto position = [](std::uint32_t n) { return n == 0 ? SIZE_MAX : std::size_t{n} - 1; };
  std::vector<PracticeMove> moves;
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t* move = numbers + 3 * k;
    moves.push_back({position(move[0]), position(move[1]), position(move[2])});
  }
  return moves;
}

// A new result filled by `fill`; null when not even the result can be
// allocated.
template <typename Fill>
LjResult* newResult(const Fill& fill) {
  LjResult* result = new (std::nothrow) LjResult;
  if (result == nullptr) return nullptr;
  try {
    fill(*result);
  } catch (const std::bad_alloc&) {
    // Not even the output's copy fitted: the message alone.
    std::string().swap(result->data);
    result->message = kOutOfMemory;
    result->status = 1;
  }
  return result;
}

}  // namespace

extern "C" {

/// The report, message and status of the tool on `size` bytes; Windows line ends when nonzero.
LjResult* lj_report(const char* bytes, std::size_t size, int windowsLineEnds) {
  return newResult(
      [&](LjResult& result) { fillReport(result, bytes, size, windowsLineEnds != 0); });
}

/// The JSON of lossless-join-explain --json --max-steps `maxSteps` on `size` bytes, every step
/// when `maxSteps` is negative; read with Windows line ends when `windowsLineEnds` is nonzero.
LjResult* lj_explain(const char* bytes, std::size_t size, int maxSteps, int windowsLineEnds) {
  ExplainOptions options;
  options.json = true;
  options.maxSteps = maxSteps < 0 ? SIZE_MAX : static_cast<std::size_t>(maxSteps);
  return newResult([&](LjResult& result) {
    fillExplanation(result, bytes, size, options, windowsLineEnds != 0);
  });
}

/// What `lossless-join-explain OPTIONS SCHEMA` writes for `size` bytes, OPTIONS being the words
/// of the NUL-terminated `options` separated by blanks (such as "--json --order passes"); for
/// words that the command refuses, its usage line and status 1; read with Windows line ends
/// when `windowsLineEnds` is nonzero.
LjResult* lj_explain_options(const char* bytes, std::size_t size, const char* options,
                             int windowsLineEnds) {
  return newResult([&](LjResult& result) {
    if (const std::optional<ExplainOptions> parsed = optionsOf(result, options)) {
      fillExplanation(result, bytes, size, *parsed, windowsLineEnds != 0);
    }
  });
}

/// Practice mode's JSON after `moveCount` moves, each three numbers from 1 in `moves`
/// (dependency, row, row); `request` 0 asks for the tableau, 1 whether it is chased, 2 and 3
/// that and whether "lossless" (2) or "lossy" (3) is the verdict.
LjResult* lj_practice(const char* bytes, std::size_t size, int windowsLineEnds,
                      const std::uint32_t* moves, std::size_t moveCount, int request) {
  const PracticeRequest asked = request == 1   ? PracticeRequest::kDone
                                : request == 2 ? PracticeRequest::kSayLossless
                                : request == 3 ? PracticeRequest::kSayLossy
                                               : PracticeRequest::kMoves;
  return newResult([&](LjResult& result) {
    const std::vector<PracticeMove> list = movesOf(moves, moveCount);
    fill(result, bytes, size, windowsLineEnds != 0, [&](std::istream& schema, std::ostream& out) {
      return onExplainedSchema(schema, out, [&](const ExplainedSchema& explained, std::ostream& o) {
        writePracticeAnswer(o, explained, list, asked);
      });
    });
  });
}

/// The output bytes of `result`.
const char* lj_result_data(const LjResult* result) { return result->data.data(); }
/// The number of output bytes of `result`.
std::size_t lj_result_size(const LjResult* result) { return result->data.size(); }
/// The message of `result`, NUL-terminated; empty after success.
const char* lj_result_message(const LjResult* result) { return result->message; }
/// The exit status that the command-line tool gives in the same case.
int lj_result_status(const LjResult* result) { return result->status; }
/// Frees `result`; null is ignored.
void lj_result_free(LjResult* result) { delete result; }

}  // extern "C"
