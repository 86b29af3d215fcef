// lossless-join-explain [--json] [--max-steps N] SCHEMA: reads the schema
// file as lossless-join does and writes to standard output how the tableau
// chase reaches its verdict, as Markdown or, with --json, as one JSON
// document; --max-steps N lists only the first N steps. The error messages
// and exit statuses are lossless-join's; a wrong command line prints the
// usage line. Nothing goes to standard error.
//
// Exit status: 0 after an explanation, whatever the verdict, and after
// --help and --version; 1 for a wrong command line, a file that cannot be
// opened or read, exhausted memory, or standard output that cannot be
// written; -1 from the chase's "error".

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "explain/explain.h"
#include "explain/explained_schema.h"
#include "io/text_input.h"
#include "io/tool_start.h"

// Wildcard patterns in the arguments are expanded before wmain runs.
#include "io/expand_wildcards.h"

namespace {

constexpr char kUsage[] = "Usage: lossless-join-explain [--json] [--max-steps N] SCHEMA";

// A count written in decimal digits alone, or nothing.
std::optional<std::size_t> countOf(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + static_cast<std::size_t>(c - '0');
  }
  return count;
}

struct CommandLine {
  ExplainOptions options;
  const ArgumentChar* schema = nullptr;
};

// The options and the one SCHEMA, or nothing for a wrong command line. "--"
// ends the options, so that a file whose name starts with "-" can be named.
std::optional<CommandLine> parse(int argc, ArgumentChar* argv[]) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string text = argumentText(argv[i]);
    const std::string_view arg = text;
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (line.schema != nullptr) return std::nullopt;
      line.schema = argv[i];
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--json") {
      line.options.json = true;
    } else if (arg == "--max-steps" && i + 1 < argc && countOf(argumentText(argv[i + 1]))) {
      line.options.maxSteps = *countOf(argumentText(argv[++i]));
    } else {
      return std::nullopt;
    }
  }
  if (line.schema == nullptr) return std::nullopt;
  return line;
}

int run(const CommandLine& line) {
  const std::filesystem::path path = argumentPath(line.schema);
  TextInputFile schema(path);
  if (!isReadableSchema(schema, path)) return printFailure(kFileOpenError);
  // A read error (not the end of the file) surfaces as the stream's failure;
  // exhausted memory goes on as std::bad_alloc.
  schema.exceptions(std::ios::badbit);
  ExplainedSchema explained;
  try {
    explained = readExplainedSchema(schema);
  } catch (const std::ios_base::failure&) {
    return printFailure(kFileReadError);
  }
  schema.close();
  writeExplanation(std::cout, explained, line.options);
  std::cout.flush();
  // Output that did not arrive is a failure, though no message can be seen.
  if (!std::cout) std::exit(1);
  // The lists go back to the system with the process, as in lossless-join.
  std::exit(0);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
#else
int main(int argc, char* argv[]) {
#endif
  // Before any file is opened: none may become standard output.
  if (!prepareToolStart()) return 1;
  std::ios::sync_with_stdio(false);
  const std::string first = argc == 2 ? argumentText(argv[1]) : std::string();
  if (first == "--version") {
    std::cout << "lossless-join-explain " LJ_VERSION << std::endl;
    return 0;
  }
  if (first == "--help") {
    std::cout << kUsage << std::endl;
    return 0;
  }
  const std::optional<CommandLine> line = parse(argc, argv);
  if (!line) return printFailure(kUsage);
  try {
    return run(*line);
  } catch (const std::bad_alloc&) {
    return printFailure(kOutOfMemory);
  }
}
