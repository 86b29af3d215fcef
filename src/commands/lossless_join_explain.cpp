// lossless-join-explain [OPTIONS] SCHEMA: reads the schema file as
// lossless-join does and writes to standard output how the tableau chase
// reaches its verdict, as Markdown, as one JSON document (--json) or as
// LaTeX (--latex, --latex-fragment); the other options (explain_options.h)
// choose the steps and how they are shown, and --max-steps N lists only the
// first N steps. The error messages and exit statuses are lossless-join's; a
// wrong command line prints the usage line. Nothing goes to standard error.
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
#include <vector>

#include "explain/explain.h"
#include "explain/explain_options.h"
#include "explain/explained_schema.h"
#include "io/text_input.h"
#include "io/tool_start.h"

// Wildcard patterns in the arguments are expanded before wmain runs.
#include "io/expand_wildcards.h"

namespace {

struct CommandLine {
  ExplainOptions options;
  const ArgumentChar* schema = nullptr;
};

// The options and the one SCHEMA, or nothing for a wrong command line.
std::optional<CommandLine> parse(int argc, ArgumentChar* argv[]) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(argumentText(argv[i]));
  const std::optional<ExplainArguments> parsed = parseExplainArguments(args);
  if (!parsed || parsed->operands.size() != 1) return std::nullopt;
  return CommandLine{parsed->options, argv[parsed->operands.front() + 1]};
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
    std::cout << kExplainUsage << '\n' << kExplainOptionsHelp << std::flush;
    return 0;
  }
  const std::optional<CommandLine> line = parse(argc, argv);
  if (!line) return printFailure(kExplainUsage);
  try {
    return run(*line);
  } catch (const std::bad_alloc&) {
    return printFailure(kOutOfMemory);
  }
}
